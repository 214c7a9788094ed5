#include "bridge/bridge.h"

#include "core/error.h"
#include "core/filewrite.h"
#include "core/jsonread.h"
#include "core/supportfolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace Bridge {
namespace {

constexpr qint64 chunk = 65536;

bool isPing(const QJsonObject& object) {
    return !object.isEmpty() &&
           object.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("vellumo-ping"));
}

// Where the bridge lies (its links resolved): the application is beside it.
QString mainExecutable() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Layvo");
}

QString jobsFolder() {
    return supportFolder() + QStringLiteral("/Jobs");
}

void makeFolder(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error)
        throw systemError(error.value());
}

// A new job file, whole under its final name or not there at all.
QString writeJob(const PrintJob& job) {
    const QString folder = jobsFolder();
    makeFolder(folder);
    const QString path =
        folder + QLatin1Char('/') + jsonread::uuidText(QUuid::createUuid()) + QStringLiteral(".json");
    writeFileAtomically(path, job.toJson());
    return path;
}

// The application is started on its own; a running one hands over to itself and wakes.
void startApplication() {
    QProcess process;
    process.setProgram(mainExecutable());
    // The browser's pipes stay with the bridge.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return;
    if (process.error() == QProcess::UnknownError)
        throw issue(QStringLiteral("Layvo açılamadı."));
    throw Error(QStringLiteral("QProcess"), process.error(), process.errorString());
}

// The wake-up signal the application listens for; without a session bus its inbox timer finds the job.
void postInboxNotice() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.send(QDBusMessage::createSignal(QStringLiteral("/com/vellumo"), QStringLiteral("com.vellumo"),
                                        QStringLiteral("inbox")));
    // A round trip to the bus makes sure the signal has left before the process ends.
    bus.call(QDBusMessage::createMethodCall(
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
             QDBus::Block, 2000);
}

} // namespace

Source descriptor(int fd) {
    return [fd](char* buffer, qint64 max) {
        ssize_t got;
        do
            got = ::read(fd, buffer, static_cast<size_t>(max));
        while (got < 0 && errno == EINTR);
        return static_cast<qint64>(got);
    };
}

QByteArray read(const Source& input, qint64 count) {
    QByteArray bytes;
    if (count <= 0)
        return bytes;
    // Grown as bytes arrive, so a large announced length costs nothing until it is sent.
    bytes.reserve(std::min(count, chunk));
    char buffer[chunk];
    while (bytes.size() < count) {
        const qint64 got = input(buffer, std::min(chunk, count - bytes.size()));
        if (got < 0)
            throw systemError(errno);
        if (got == 0)
            throw issue(QStringLiteral("Eksik aktarım."));
        bytes.append(buffer, got);
    }
    return bytes;
}

std::optional<PrintJob> request(const Source& input) {
    const QByteArray prefix = read(input, 4);
    const quint32 length = qFromLittleEndian<quint32>(prefix.constData());
    if (length < 2 || length > maxLength)
        throw issue(QStringLiteral("Aktarım boyutu geçersiz."));
    // Not JSON, or JSON that is not an object, fails here as it would decoding a job.
    const QJsonObject object = jsonread::object(read(input, length));
    if (isPing(object))
        return std::nullopt;
    PrintJob job = PrintJob::fromJson(object);
    job.validate();
    return job;
}

QJsonObject pingReply() {
    const QJsonValue version = applicationInfo(QStringLiteral("CFBundleShortVersionString"));
    const QFileInfo application(mainExecutable());
    return QJsonObject{
        {QStringLiteral("ok"), true},
        {QStringLiteral("version"), version.isString() ? version.toString() : QStringLiteral("bilinmiyor")},
        {QStringLiteral("protocol"), 1},
        {QStringLiteral("previewFallback"), true},
        {QStringLiteral("desktopInstalled"), application.isFile() && application.isExecutable()}};
}

QJsonObject queue(const PrintJob& job) {
    const QString file = writeJob(job);
    try {
        startApplication();
    } catch (const Error&) {
        // Not started: the job never belonged to the application.
        QFile::remove(file);
        throw;
    }
    postInboxNotice();
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("count"), static_cast<qint64>(job.photos.size())},
                       {QStringLiteral("queued"), true}};
}

QJsonObject errorReply(const Error& error) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error.description()}};
}

QJsonObject exchange(const Source& input) {
    try {
        const std::optional<PrintJob> job = request(input);
        return job ? queue(*job) : pingReply();
    } catch (const Error& error) {
        return errorReply(error);
    } catch (const std::exception& error) {
        return errorReply(Error(QStringLiteral("std"), 0, QString::fromLocal8Bit(error.what())));
    }
}

QByteArray frame(const QJsonObject& reply) {
    const QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    const quint32 length = static_cast<quint32>(body.size());
    QByteArray bytes(reinterpret_cast<const char*>(&length), sizeof length);
    return bytes + body;
}

void reply(const QJsonObject& reply) {
    const QByteArray bytes = frame(reply);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(STDOUT_FILENO, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

} // namespace Bridge
