#include "app/hostmanifest.h"

#include "core/error.h"
#include "core/supportfolder.h"
#include "store/fileops.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

namespace hostmanifest {
namespace {

const QString originPrefix = QStringLiteral("chrome-extension://");

bool isOrigin(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^chrome-extension://[a-p]{32}/$"));
    return pattern.match(text).hasMatch();
}

void write(const QString& path, const QByteArray& bytes) {
    fileops::makeFolders(QFileInfo(path).absolutePath());
    fileops::writeAtomically(path, bytes);
}

} // namespace

QStringList paths() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString file = QStringLiteral("/NativeMessagingHosts/") + hostName + QStringLiteral(".json");
    return {config + QStringLiteral("/google-chrome") + file, config + QStringLiteral("/chromium") + file};
}

QString bridgePath() {
    return applicationFolder() + QStringLiteral("/bin/LayvoBridge");
}

bool isExtensionId(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[a-p]{32}$"));
    return pattern.match(text).hasMatch();
}

QStringList existingOrigins(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(file);
    // Read one byte past the limit, so a file that grows meanwhile is still caught.
    const QByteArray bytes = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw fileError(file);
    if (bytes.size() > maxSize)
        throw issue(QStringLiteral("Mevcut Chrome bağlantı kaydı çok büyük."));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw issue(QStringLiteral("Kayıt geçerli bir JSON metni değil."));
    const QJsonObject object = document.object();
    const QJsonValue origins = object.value(QStringLiteral("allowed_origins"));
    if (object.value(QStringLiteral("name")) != QJsonValue(hostName) || !origins.isArray())
        return {};
    QStringList kept;
    for (const QJsonValue& origin : origins.toArray()) {
        if (!origin.isString())
            return {}; // not a list of texts: not our record
        if (isOrigin(origin.toString()))
            kept.append(origin.toString());
    }
    return kept;
}

QByteArray manifestJson(QStringList origins, const QString& bridge) {
    origins.removeDuplicates();
    origins.sort();
    return QJsonDocument(
               QJsonObject{{QStringLiteral("name"), hostName},
                           {QStringLiteral("description"), QStringLiteral("Layvo Mac baglantisi")},
                           {QStringLiteral("path"), bridge},
                           {QStringLiteral("type"), QStringLiteral("stdio")},
                           {QStringLiteral("allowed_origins"), QJsonArray::fromStringList(origins)}})
        .toJson(QJsonDocument::Compact);
}

void save(const QString& id, const QStringList& paths, const QString& bridge) {
    if (!isExtensionId(id))
        throw issue(QStringLiteral("Geçerli bir 32 harfli uzantı kimliği girin."));
    QStringList origins{originPrefix + id + QLatin1Char('/')};
    // Every record is read before any is written, so a bad one changes none.
    for (const QString& path : paths)
        origins += existingOrigins(path);
    const QByteArray bytes = manifestJson(origins, bridge);
    for (const QString& path : paths)
        write(path, bytes);
}

void remove(const QStringList& paths) {
    for (const QString& path : paths) {
        QFile file(path);
        if (file.exists() && !file.remove())
            throw fileError(file);
    }
}

} // namespace hostmanifest
