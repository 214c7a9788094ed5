#include "bridge/bridge.h"

#include "core/error.h"
#include "core/filewrite.h"
#include "core/jsonread.h"
#include "core/supportfolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace Bridge {
namespace {

constexpr qint64 chunk = 65536;
// How long a start may take to show that it runs, and how often it is looked at meanwhile.
constexpr qint64 startLimitMs = 5000;
constexpr unsigned long startPollMs = 50;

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

// Whether the program `pid` holds the single-instance service's name on the bus.
bool holdsServiceName(QDBusConnection& bus, pid_t pid) {
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    question << QStringLiteral("com.vellumo");
    const QDBusReply<uint> owner = bus.call(question, QDBus::Block, int(startPollMs) * 10);
    return owner.isValid() && owner.value() == uint(pid);
}

// The application in a session of its own, the browser's pipes replaced by the null device.
pid_t spawnApplication() {
    QByteArray program = QFile::encodeName(mainExecutable());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // What the bridge ignores, the application must not inherit.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char* arguments[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int failure = ::posix_spawn(&pid, program.constData(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0)
        throw systemError(failure);
    return pid;
}

// Whether the start took: a start that handed over to a running application and ended with
// status 0, or an application that stays up and takes the service name. Without a session bus
// there is no name to see, so one still running when the time is up counts as started.
bool hasStarted(pid_t pid) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR)
            return false;
        if (bus.isConnected() && holdsServiceName(bus, pid))
            return true;
        if (clock.hasExpired(startLimitMs))
            return !bus.isConnected();
        QThread::msleep(startPollMs);
    }
}

// The application is started on its own, and the bridge waits, a few seconds at most, for a sign
// that it runs; a running one hands over to itself and wakes.
void startApplication() {
    // A SIGCHLD ignored by whoever started the bridge would take the exit status away.
    std::signal(SIGCHLD, SIG_DFL);
    if (!hasStarted(spawnApplication()))
        throw issue(QStringLiteral("Layvo açılamadı."));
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
