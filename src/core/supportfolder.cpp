#include "core/supportfolder.h"

#include "core/error.h"
#include "core/fileread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QStandardPaths>
#include <optional>
#include <sys/stat.h>

QString applicationFolder() {
    const QString bin = QCoreApplication::applicationDirPath();
    return QDir::cleanPath(bin + QStringLiteral("/.."));
}

namespace {

// What tells one version of the file from the next: another file put in its place, or the file
// written again. Looking costs one stat, where a read costs an open, a read and a parse.
struct InfoStamp {
    bool found = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const InfoStamp&) const = default;
};

InfoStamp stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_mode, st.st_size,
            qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

QJsonObject readInfo(const QString& path) {
    // A handful of short keys; anything larger, or no plain file, is not the program's own.
    constexpr qint64 infoLimit = 64 * 1024;
    std::optional<QByteArray> bytes;
    try {
        bytes = readRegularFile(path, infoLimit);
    } catch (const Error&) {
        // Unreadable: every key is missing.
    }
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

} // namespace

QJsonValue applicationInfo(const QString& key) {
    // Asked for on every turn of the inbox's timer, and from worker threads.
    static QMutex lock;
    static std::optional<InfoStamp> readStamp;
    static QJsonObject info;
    const QString path = applicationFolder() + QStringLiteral("/share/info.json");
    const InfoStamp stamp = stampOf(path);
    const QMutexLocker locked(&lock);
    if (stamp != readStamp) {
        info = stamp.found ? readInfo(path) : QJsonObject();
        readStamp = stamp;
    }
    return info.value(key);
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
