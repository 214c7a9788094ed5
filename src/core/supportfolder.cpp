#include "core/supportfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>

QString applicationFolder() {
    const QString bin = QCoreApplication::applicationDirPath();
    return QDir::cleanPath(bin + QStringLiteral("/.."));
}

QJsonValue applicationInfo(const QString& key) {
    QFile file(applicationFolder() + QStringLiteral("/share/info.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonValue(QJsonValue::Undefined);
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20));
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
