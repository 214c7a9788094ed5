#include "core/supportfolder.h"

#include "core/error.h"
#include "core/fileread.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>

QString applicationFolder() {
    const QString bin = QCoreApplication::applicationDirPath();
    return QDir::cleanPath(bin + QStringLiteral("/.."));
}

QJsonValue applicationInfo(const QString& key) {
    // A handful of short keys; anything larger, or no plain file, is not the program's own.
    constexpr qint64 infoLimit = 64 * 1024;
    std::optional<QByteArray> bytes;
    try {
        bytes = readRegularFile(applicationFolder() + QStringLiteral("/share/info.json"), infoLimit);
    } catch (const Error&) {
        // Missing or unreadable: every key is missing.
    }
    const QJsonDocument doc = bytes ? QJsonDocument::fromJson(*bytes) : QJsonDocument();
    return doc.isObject() ? doc.object().value(key) : QJsonValue(QJsonValue::Undefined);
}

QString supportFolder() {
    const QJsonValue root = applicationInfo(QStringLiteral("VellumoTestRoot"));
    // A relative (or empty) path is taken against the working folder, as a file path would be.
    if (root.isString())
        return QDir(root.toString()).absolutePath();
    if (qEnvironmentVariableIsSet("VELLUMO_TEST_STORAGE"))
        return QDir(qEnvironmentVariable("VELLUMO_TEST_STORAGE")).absolutePath();
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // No data location (no HOME at all): fall back to the XDG default under the home folder,
    // so callers still get a folder and report the platform's error when they write.
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Layvo");
}
