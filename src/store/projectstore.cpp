#include "store/projectstore.h"

#include "core/error.h"
#include "core/fileread.h"
#include "core/imagesource.h"
#include "core/jsonread.h"
#include "core/photo.h"
#include "store/fileops.h"
#include "store/manifest.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QUuid>
#include <cerrno>

namespace {

constexpr qint64 manifestLimit = 2'097'152;
constexpr qint64 imageLimit = 20'971'520;

QString assetsFolder(const QString& bundle) {
    return QDir(bundle).filePath(QStringLiteral("Assets"));
}

Error assetError() {
    return issue(QStringLiteral("Projedeki kaynak görsel geçersiz veya 20 MB sınırını aşıyor."));
}

// Read through one descriptor that is checked itself, so a FIFO or link swapped in after
// assetURL looked cannot block or redirect the read.
QByteArray readAsset(const QString& file) {
    std::optional<QByteArray> bytes = fileops::readRegular(file, imageLimit);
    if (!bytes)
        throw assetError();
    return *std::move(bytes);
}

// Whether a decoder recognises the content, as Photo::read asks of a file; checked before a
// copy is made, so that nothing but images lands in a work's folder.
bool isImage(const QByteArray& bytes) {
    if (isHeifContent(bytes.first(std::min<qsizetype>(bytes.size(), 64))))
        return true;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

// The hidden folder a save fills before it becomes the bundle: ".Vellumo-<UUID>.tmp". Where the
// disk cannot swap two folders in one call, the previous bundle waits as ".Vellumo-<UUID>.old"
// while the new one takes its place, and ".Vellumo-<UUID>.swap" names the bundle meanwhile.
const QLatin1String workPrefix(".Vellumo-");
const QLatin1String workSuffix(".tmp");
const QLatin1String asideSuffix(".old");
const QLatin1String noteSuffix(".swap");
constexpr qint64 noteLimit = 4096;

// The name of the same save's folder or note with another ending.
QString partner(const QString& work, QLatin1String suffix) {
    return work.chopped(workSuffix.size()) + suffix;
}

QString uuidPart() {
    return QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
}

// The bundle that a note names, in the note's folder, once it is a name a save gives.
std::optional<QString> notedBundle(const QString& parent, const QString& note) {
    try {
        const std::optional<QByteArray> bytes = fileops::readRegular(note, noteLimit);
        const QString name = bytes ? QFile::decodeName(*bytes) : QString();
        if (!fileops::isPlainName(name) || !ProjectStore::isBundleName(name))
            return std::nullopt;
        return parent + QLatin1Char('/') + name;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Ends a swap that a killed save left half done, as far as it can tell what each folder holds:
// with no bundle in place, the previous one goes back; with the new one in place, the previous
// one becomes a stale working folder. False when it leaves everything as it is. Called with the
// folder locked, so no running swap is met.
bool finishSwap(const QString& parent, const QString& note) {
    const QString work = note.chopped(noteSuffix.size()) + workSuffix;
    const QString aside = partner(work, asideSuffix);
    try {
        if (fileops::entryExists(aside)) {
            const std::optional<QString> bundle = notedBundle(parent, note);
            if (!bundle)
                return false;
            if (!fileops::entryExists(*bundle)) {
                if (!fileops::rename(aside, *bundle))
                    return false;
            } else if (fileops::entryExists(work) || !fileops::rename(aside, work)) {
                return false; // whose bundle is in place cannot be told
            }
            fileops::syncFolder(parent);
        }
        QFile::remove(note);
        return !fileops::entryExists(note);
    } catch (const Error&) {
        return false;
    }
}

// Working folders left beside the destination by saves that were killed (up to a whole bundle
// of images each), once any swap they were in is ended. A running save holds the lock of its
// own, so that one stays; so do the folders of a swap that cannot be ended.
void removeStaleWorkingFolders(const QString& parent) {
    static const QRegularExpression notePattern(QStringLiteral("^\\.Vellumo-") + uuidPart() +
                                                QStringLiteral("\\.swap$"));
    static const QRegularExpression workPattern(QStringLiteral("^\\.Vellumo-") + uuidPart() +
                                                QStringLiteral("\\.tmp$"));
    const auto listed = [&parent] {
        return QDir(parent).entryList({QString(workPrefix + QLatin1Char('*'))},
                                      QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoSymLinks |
                                          QDir::NoDotAndDotDot);
    };
    QStringList names = listed();
    QSet<QString> unfinished;
    const QStringList notes = names.filter(notePattern);
    if (!notes.isEmpty()) {
        std::optional<fileops::Descriptor> held;
        try {
            held = fileops::lockFolder(parent);
        } catch (const Error&) {
            // Without the lock a swap still running cannot be told apart: all stay as they are.
        }
        for (const QString& name : notes) {
            if (!held || !finishSwap(parent, parent + QLatin1Char('/') + name))
                unfinished.insert(name.chopped(noteSuffix.size()));
        }
        names = listed(); // a previous bundle may have become a working folder
    }
    for (const QString& name : std::as_const(names)) {
        if (workPattern.match(name).hasMatch() && !unfinished.contains(name.chopped(workSuffix.size())))
            fileops::removeIfUnlocked(parent + QLatin1Char('/') + name);
    }
}

struct WorkingFolder {
    QString path;
    fileops::Descriptor lock;
};

// A new working folder in `parent`, locked for as long as the save runs.
WorkingFolder makeWorkingFolder(const QString& parent) {
    fileops::makeFolders(parent);
    for (int attempt = 1;; ++attempt) {
        const QString path =
            parent + QLatin1Char('/') + workPrefix + jsonread::uuidText(QUuid::createUuid()) + workSuffix;
        if (auto lock = fileops::makeLockedFolder(path))
            return WorkingFolder{path, std::move(*lock)};
        // Another save's sweep took the fresh folder before it was locked; that is rare enough
        // that a few new names always do.
        if (attempt == 3)
            throw systemError(EAGAIN);
    }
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
        // Measured and copied through one descriptor that never waits, so a FIFO or a link put
        // in the source's place is refused at once.
        const fileops::OpenFile file = fileops::openForReading(*source);
        if (!file.status.regular || file.status.size > imageLimit ||
            !fileops::copyNew(file, assets + QLatin1Char('/') + photo.asset, imageLimit))
            throw issue(QStringLiteral("Kaynak görsel okunamadı."));
    }
}

void requireBundleFolder(const QString& destination) {
    const fileops::Status status = fileops::entryStatus(destination);
    if (!status.directory || status.symlink)
        throw issue(QStringLiteral("Proje hedefi bir klasör paketi olmalı."));
}

// The swap of the working folder and the previous bundle in three renames, for a disk that
// cannot swap in one call. The note naming the bundle is on the disk first, and each rename
// before the next, so that a save killed anywhere leaves a whole bundle in place, or the previous
// one aside for the next save into the folder to put back (finishSwap). Ends as an exchange does:
// the previous bundle at the working folder's name.
void swapByRenames(const QString& work, const QString& destination) {
    const QString parent = QFileInfo(destination).absolutePath();
    const QString note = partner(work, noteSuffix);
    const QString aside = partner(work, asideSuffix);
    fileops::writeNew(note, QFile::encodeName(QFileInfo(destination).fileName()));
    if (!fileops::rename(destination, aside)) {
        QFile::remove(note);
        throw systemError(EEXIST);
    }
    fileops::syncFolder(parent);
    try {
        if (!fileops::rename(work, destination))
            throw systemError(EEXIST);
    } catch (const Error&) {
        try {
            if (fileops::rename(aside, destination)) {
                fileops::syncFolder(parent);
                QFile::remove(note);
            }
        } catch (const Error&) {
            // The note stays: the next save into this folder puts the previous bundle back.
        }
        throw;
    }
    fileops::syncFolder(parent);
    if (fileops::rename(aside, work)) {
        fileops::syncFolder(parent);
        QFile::remove(note);
    }
}

// Whether a folder renamed on this disk keeps its entries. The FUSE driver for FAT (fusefat) gives
// the new name an empty folder and loses the old one's entries with their data: there a bundle
// is never renamed.
bool renamedFoldersKeepEntries(const QString& parent) {
    return fileops::fileSystemType(parent) != QLatin1String("fuse.fusefat");
}

bool sameBytes(const QString& a, const QString& b) {
    const std::optional<QByteArray> first = fileops::readRegular(a, imageLimit);
    const std::optional<QByteArray> second = fileops::readRegular(b, imageLimit);
    return first && second && *first == *second;
}

// For a disk whose renamed folders lose their entries: the finished bundle's files are moved
// into the destination folder one by one, each image before the manifest, and the manifest
// replaces the previous one in one rename. Until then the previous manifest and every image it
// names stay as they were; an image of the same name must have the same bytes. Then the images
// that only the previous bundle named go.
void fillInPlace(const QString& work, const QString& destination, const ProjectManifest& manifest) {
    if (!fileops::makeFolder(destination))
        requireBundleFolder(destination);
    const QString assets = destination + QStringLiteral("/Assets");
    if (!fileops::makeFolder(assets))
        requireBundleFolder(assets);
    QSet<QString> named;
    for (const StoredPhoto& photo : manifest.photos) {
        named.insert(photo.asset);
        const QString from = work + QStringLiteral("/Assets/") + photo.asset;
        const QString to = assets + QLatin1Char('/') + photo.asset;
        if (!fileops::rename(from, to) && !sameBytes(from, to))
            throw systemError(EEXIST);
    }
    fileops::syncFolder(assets);
    fileops::replace(work + QStringLiteral("/project.json"), destination + QStringLiteral("/project.json"));
    fileops::syncFolder(destination);
    fileops::syncFolder(QFileInfo(destination).absolutePath());
    fileops::removeFiles(assets, [&named](const QString& name) { return !named.contains(name); });
}

// Moves the finished working folder into place: a plain rename when the destination is free,
// otherwise an atomic exchange with the previous bundle, which then sits at `work`. The rename
// itself tells whether it is free, as another save may put a bundle there at any moment. Where
// the disk takes no rename flags, the same is done with plain renames, one save at a time in the
// folder, or file by file where renamed folders lose their entries.
void putInPlace(const QString& work, const QString& destination, const ProjectManifest& manifest) {
    const fileops::Renamed renamed = fileops::renameIfFree(work, destination);
    if (renamed == fileops::Renamed::Done)
        return;
    const QString parent = QFileInfo(destination).absolutePath();
    std::optional<fileops::Descriptor> held;
    if (renamed == fileops::Renamed::Refused) {
        held = fileops::lockFolder(parent);
        if (!renamedFoldersKeepEntries(parent))
            return fillInPlace(work, destination, manifest);
        if (fileops::rename(work, destination))
            return;
    }
    requireBundleFolder(destination);
    if (fileops::tryExchange(work, destination))
        return;
    if (!held)
        held = fileops::lockFolder(parent);
    if (!renamedFoldersKeepEntries(parent))
        return fillInPlace(work, destination, manifest);
    swapByRenames(work, destination);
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
    // Measured and read through one descriptor: a link is refused as it is for an asset, and a
    // FIFO or link swapped in after a look at the path can neither block nor redirect the read.
    const fileops::OpenFile file = fileops::openForReading(path);
    if (!file.descriptor.isOpen() || !file.status.regular)
        throw issue(QStringLiteral("Proje kaydı normal bir dosya değil."));
    const std::optional<QByteArray> bytes = readRegularFile(file.descriptor.get(), manifestLimit);
    if (!bytes)
        throw issue(QStringLiteral("Proje kaydı çok büyük."));
    const ProjectManifest manifest = ProjectManifest::fromJson(jsonread::object(*bytes));
    manifest.validate();
    return manifest;
}

QString assetURL(const QString& asset, const QString& bundle) {
    if (!fileops::isPlainName(asset))
        throw issue(QStringLiteral("Geçersiz görsel yolu."));
    const QString folder = assetsFolder(bundle);
    const QString candidate = folder + QLatin1Char('/') + asset;
    const fileops::Status status = fileops::entryStatus(candidate);
    if (!status.regular || status.symlink || status.size > imageLimit || !liesIn(candidate, folder))
        throw assetError();
    return candidate;
}

bool isBundleName(const QString& path) {
    return QFileInfo(path).suffix().compare(extensionName, Qt::CaseInsensitive) == 0;
}

QString withLowerCaseExtension(const QString& path) {
    if (!isBundleName(path))
        return path;
    return path.left(path.size() - extensionName.size()) + extensionName;
}

void save(const ProjectManifest& manifest, const QHash<QUuid, QString>& sources, const QString& destination) {
    const QByteArray bytes = manifest.encoded(); // validates before anything is touched
    const QFileInfo target(QDir::cleanPath(destination));
    if (!isBundleName(target.fileName()))
        throw issue(QStringLiteral("Proje uzantısı .vellumo olmalı."));

    // Assembled beside the destination, so the final rename or exchange stays on one file system.
    removeStaleWorkingFolders(target.absolutePath());
    const WorkingFolder working = makeWorkingFolder(target.absolutePath());
    const QString& work = working.path;
    const auto cleanup = qScopeGuard([&work] { fileops::removeTree(work); });
    fileops::makeFolders(work + QStringLiteral("/Assets"));

    // Each copy and the manifest reach the disk as they are written, the bundle's own folder
    // before it takes the place of the previous one, and the name it has there after that.
    copySources(manifest, sources, work + QStringLiteral("/Assets"));
    fileops::writeAtomically(work + QStringLiteral("/project.json"), bytes);
    fileops::syncFolder(work);
    putInPlace(work, target.absoluteFilePath(), manifest);
    fileops::syncFolder(target.absolutePath());
}

} // namespace ProjectStore

QList<Photo> storedPhotos(const ProjectManifest& manifest) {
    QList<Photo> photos;
    for (const StoredPhoto& stored : manifest.photos) {
        Photo photo;
        photo.file = stored.asset;
        photo.title = Photo::keptTitle(stored.title);
        applyStored(photo, stored);
        photos.append(photo);
    }
    return photos;
}

QList<Photo> loadProjectPhotos(const ProjectManifest& manifest, const QString& bundle, const QString& target,
                               bool copy) {
    QList<Photo> photos;
    photos.reserve(manifest.photos.size());
    // A load that fails takes its copies with it; files that were there before are not touched.
    QStringList copies;
    auto removeCopies = qScopeGuard([&copies] {
        for (const QString& made : copies)
            QFile::remove(made);
    });
    for (const StoredPhoto& stored : manifest.photos) {
        QString file = ProjectStore::assetURL(stored.asset, bundle);
        if (copy) {
            const QByteArray bytes = readAsset(file);
            if (!isImage(bytes))
                throw issue(QStringLiteral("Alınan dosya okunabilir bir görsel değil."));
            const QString copied = QDir(target).filePath(stored.asset);
            fileops::writeNew(copied, bytes);
            copies.append(copied);
            file = copied;
        }
        Photo photo = Photo::read(QFileInfo(file).absoluteFilePath(), stored.title);
        applyStored(photo, stored);
        photos.append(photo);
    }
    removeCopies.dismiss();
    return photos;
}
