#include "store/projectstore.h"

#include "core/error.h"
#include "core/jsonread.h"
#include "core/photo.h"
#include "store/fileops.h"
#include "store/manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

constexpr qint64 manifestLimit = 2'097'152;
constexpr qint64 imageLimit = 20'971'520;

QString assetsFolder(const QString& bundle) {
    return QDir(bundle).filePath(QStringLiteral("Assets"));
}

void copyFile(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.copy(to))
        throw fileError(source);
}

// Both sides resolved, so an "Assets" folder that is itself a link still counts as the folder.
bool liesIn(const QString& candidate, const QString& folder) {
    const QString resolved = QFileInfo(candidate).canonicalFilePath();
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    return !resolved.isEmpty() && !resolvedFolder.isEmpty() && QFileInfo(resolved).path() == resolvedFolder;
}

void copySources(const ProjectManifest& manifest, const QHash<QUuid, QString>& sources,
                 const QString& assets) {
    for (const StoredPhoto& photo : manifest.photos) {
        const auto source = sources.constFind(photo.id);
        if (source == sources.constEnd())
            throw issue(QStringLiteral("Kaynak görsel bulunamadı: ") + photo.title);
        const fileops::Status status = fileops::entryStatus(*source);
        if (!status.regular || status.size > imageLimit)
            throw issue(QStringLiteral("Kaynak görsel okunamadı."));
        copyFile(*source, assets + QLatin1Char('/') + photo.asset);
    }
}

// Moves the finished working folder into place: a plain rename when the destination is free,
// otherwise an atomic exchange with the previous bundle, which then sits at `work`.
void putInPlace(const QString& work, const QString& destination) {
    if (!fileops::exists(destination)) {
        fileops::rename(work, destination);
        return;
    }
    const fileops::Status status = fileops::entryStatus(destination);
    if (!status.directory || status.symlink)
        throw issue(QStringLiteral("Proje hedefi bir klasör paketi olmalı."));
    fileops::exchange(work, destination);
}

void applyStored(Photo& photo, const StoredPhoto& stored) {
    photo.id = stored.id;
    photo.copyGroup = stored.copyGroup;
    photo.fitEntireImage = stored.fitEntireImage;
    photo.scanEnhance = stored.scanEnhance;
    photo.zoom = stored.zoom;
    photo.frame = stored.frame ? std::optional<QRectF>(stored.frame->rect()) : std::nullopt;
    photo.quarterTurns = stored.turns;
    photo.layerOrder = stored.order;
}

} // namespace

namespace ProjectStore {

ProjectManifest read(const QString& bundle) {
    const QString path = QDir(bundle).filePath(QStringLiteral("project.json"));
    const auto tooLarge = [] { return issue(QStringLiteral("Proje kaydı çok büyük.")); };
    // Sized through links, so the limit holds for the bytes that are read.
    const fileops::Status status = fileops::targetStatus(path);
    if (!status.regular || status.size > manifestLimit)
        throw tooLarge();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(file);
    const QByteArray bytes = file.read(manifestLimit + 1);
    if (file.error() != QFileDevice::NoError)
        throw fileError(file);
    if (bytes.size() > manifestLimit) // grew after it was measured
        throw tooLarge();
    const ProjectManifest manifest = ProjectManifest::fromJson(jsonread::object(bytes));
    manifest.validate();
    return manifest;
}

QString assetURL(const QString& asset, const QString& bundle) {
    if (asset.isEmpty() || asset == QLatin1String(".") || asset == QLatin1String("..") ||
        asset.contains(QLatin1Char('/')) || asset.contains(QLatin1Char('\\')))
        throw issue(QStringLiteral("Geçersiz görsel yolu."));
    const QString folder = assetsFolder(bundle);
    const QString candidate = folder + QLatin1Char('/') + asset;
    const fileops::Status status = fileops::entryStatus(candidate);
    if (!status.regular || status.symlink || status.size > imageLimit || !liesIn(candidate, folder))
        throw issue(QStringLiteral("Projedeki kaynak görsel geçersiz veya 20 MB sınırını aşıyor."));
    return candidate;
}

void save(const ProjectManifest& manifest, const QHash<QUuid, QString>& sources, const QString& destination) {
    const QByteArray bytes = manifest.encoded(); // validates before anything is touched
    const QFileInfo target(QDir::cleanPath(destination));
    if (target.suffix().toLower() != extensionName)
        throw issue(QStringLiteral("Proje uzantısı .vellumo olmalı."));

    // Assembled beside the destination, so the final rename or exchange stays on one file system.
    const QString work = target.absolutePath() + QStringLiteral("/.Vellumo-") +
                         jsonread::uuidText(QUuid::createUuid()) + QStringLiteral(".tmp");
    fileops::makeFolders(work + QStringLiteral("/Assets"));
    const auto cleanup = qScopeGuard([&work] { fileops::removeTree(work); });

    copySources(manifest, sources, work + QStringLiteral("/Assets"));
    fileops::writeAtomically(work + QStringLiteral("/project.json"), bytes);
    putInPlace(work, target.absoluteFilePath());
}

} // namespace ProjectStore

QList<Photo> loadProjectPhotos(const ProjectManifest& manifest, const QString& bundle, const QString& target,
                               bool copy) {
    QList<Photo> photos;
    photos.reserve(manifest.photos.size());
    for (const StoredPhoto& stored : manifest.photos) {
        QString file = ProjectStore::assetURL(stored.asset, bundle);
        if (copy) {
            const QString copied = QDir(target).filePath(stored.asset);
            copyFile(file, copied);
            file = copied;
        }
        Photo photo = Photo::read(QFileInfo(file).absoluteFilePath(), stored.title);
        applyStored(photo, stored);
        photos.append(photo);
    }
    return photos;
}
