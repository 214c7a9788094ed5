// From the browser's message to the page, across the real programs: the bridge takes a framed job,
// drops it into the inbox and wakes the application over the session bus; the application, running
// offscreen from an application folder of the test's own, fetches the photos from HTTPS hosts
// behind a local proxy (the system proxy settings of its environment), trusting the test's
// authority only because its share/info.json names it, and keeps them in its work.
#include "core/jsonread.h"
#include "core/printjob.h"
#include "import/testproxy.h"
#include "processes.h"
#include "smalldisk.h"
#include "store/recovery.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QtEndian>
#include <csignal>
#include <memory>
#include <optional>

namespace {

constexpr int waitMs = 20000;

// Waits at most waitMs for `condition`. Unlike QTRY_*, a wait that fails is not made again with
// a longer limit, so a failing run still cleans up within the test's time limit.
#define WAIT_FOR(condition) QVERIFY2(QTest::qWaitFor([&] { return bool(condition); }, waitMs), #condition)

const QByteArray ping = R"({"type":"vellumo-ping"})";

QByteArray framed(const QByteArray& body) {
    QByteArray length(4, '\0');
    qToLittleEndian(quint32(body.size()), length.data());
    return length + body;
}

QByteArray picture(const QSize& size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

ProxyReply imageReply(const QSize& size, const char* format, const QByteArray& type) {
    return {200, {{"Content-Type", type}}, picture(size, format)};
}

// The job the browser sends, and the pixel size each of its photos has on its host.
const PrintJob job{1,
                   QStringLiteral("A5"),
                   2,
                   {{QStringLiteral("https://photos.example.com/deniz.png"), QStringLiteral("Deniz"),
                     QStringLiteral("original"), std::nullopt},
                    {QStringLiteral("https://cdn.example.net/img/da%C4%9F.jpg"), QStringLiteral("Dağ “kar”"),
                     QStringLiteral("original"), std::nullopt},
                    {QStringLiteral("https://photos.example.com/kent.png?w=40"), QStringLiteral("Kent"),
                     QStringLiteral("original"), std::nullopt}}};
const QList<QSize> servedSizes{{30, 20}, {20, 30}, {40, 10}};

bool serviceRunning() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("com.vellumo"));
}

QStringList sessionFolders(const QString& storage) {
    return QDir(storage + QStringLiteral("/Sessions")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The one work's record in the support folder, once it can be read.
std::optional<RecoveryRecord> onlyRecord(const QString& storage) {
    const QStringList folders = sessionFolders(storage);
    if (folders.size() != 1)
        return std::nullopt;
    try {
        return ProjectStore::readRecovery(storage + QStringLiteral("/Sessions/") + folders.first());
    } catch (const Error&) {
        return std::nullopt; // not written yet
    }
}

} // namespace

// Counts the wake-up signals on the session bus.
class InboxListener : public QObject {
    Q_OBJECT
public:
    int notices = 0;
    bool listening = QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/com/vellumo"),
                                                           QStringLiteral("com.vellumo"),
                                                           QStringLiteral("inbox"), this, SLOT(inbox()));
public slots:
    void inbox() { ++notices; }
};

class BrowserJobTest : public QObject {
    Q_OBJECT
    TestProxy proxy;
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<QProcess> running;

    QString folder() const { return root->filePath(QStringLiteral("Vellumo.app")); }
    QString storage() const { return root->filePath(QStringLiteral("support")); }
    QString application() const { return folder() + QStringLiteral("/bin/Layvo"); }

    // The environment of both programs: the test's support folder, no display, the proxy as the
    // system's, and configuration folders of their own.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "HTTP_PROXY", "HTTPS_PROXY"})
            environment.remove(QString::fromLatin1(name));
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(proxy.serverPort());
        environment.insert(QStringLiteral("https_proxy"), address);
        environment.insert(QStringLiteral("http_proxy"), address);
        environment.insert(QStringLiteral("VELLUMO_TEST_STORAGE"), storage());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root->filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root->filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root->filePath(QStringLiteral("cache")));
        return environment;
    }

    // One exchange with the bridge of the test's folder: its exit status and its decoded reply.
    QJsonObject exchange(const QByteArray& body) {
        QProcess bridge;
        bridge.setProcessEnvironment(environment());
        bridge.start(folder() + QStringLiteral("/bin/LayvoBridge"),
                     {QStringLiteral("chrome-extension://jfgebhdkopkhfmfbbfiobhnellheggam/")});
        if (!bridge.waitForStarted(waitMs))
            return {};
        bridge.write(framed(body));
        bridge.closeWriteChannel();
        if (!bridge.waitForFinished(waitMs)) {
            bridge.kill();
            bridge.waitForFinished();
            return {};
        }
        if (bridge.exitStatus() != QProcess::NormalExit || bridge.exitCode() != 0)
            return {};
        const QByteArray output = bridge.readAllStandardOutput();
        if (output.size() < 4 || qFromLittleEndian<quint32>(output.constData()) != quint32(output.size() - 4))
            return {};
        return QJsonDocument::fromJson(output.mid(4)).object();
    }

private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus of its own (dbus-run-session)");
        QVERIFY(proxy.prepare({QStringLiteral("photos.example.com"), QStringLiteral("cdn.example.net")}));
        proxy.routes[QStringLiteral("photos.example.com/deniz.png")] = {
            imageReply(servedSizes[0], "PNG", "image/png")};
        proxy.routes[QStringLiteral("cdn.example.net/img/da%C4%9F.jpg")] = {
            imageReply(servedSizes[1], "JPEG", "image/jpeg")};
        proxy.routes[QStringLiteral("photos.example.com/kent.png?w=40")] = {
            imageReply(servedSizes[2], "PNG", "image/png")};
    }

    // A copy of the build's two programs beside an info file that names the test's authority.
    void init() {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        QVERIFY(QDir().mkpath(folder() + QStringLiteral("/bin")) &&
                QDir().mkpath(folder() + QStringLiteral("/share")));
        QVERIFY(QFile::copy(QStringLiteral(LAYVO_BINARY), application()));
        QVERIFY(QFile::copy(QStringLiteral(BRIDGE_BINARY), folder() + QStringLiteral("/bin/LayvoBridge")));
        QFile info(folder() + QStringLiteral("/share/info.json"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write(
            QJsonDocument(QJsonObject{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("7.7.7")},
                                      {QStringLiteral("updateCaCertificates"), proxy.caFile()}})
                .toJson());
        info.close();
        proxy.requests.clear();
    }

    void cleanup() {
        if (running) {
            running->kill();
            running->waitForFinished(waitMs);
            running.reset();
        }
        // A start of the bridge's own is known by the program it runs: this test's copy.
        for (const qint64 pid : processesOf(application()))
            ::kill(pid_t(pid), SIGKILL);
        WAIT_FOR(processesOf(application()).isEmpty());
        WAIT_FOR(!serviceRunning());
        root.reset();
    }

    void jobLandsInTheWork_data() {
        QTest::addColumn<bool>("alreadyRunning");
        QTest::newRow("woken over the bus") << true;
        QTest::newRow("started by the bridge") << false;
    }
    void jobLandsInTheWork() {
        QFETCH(bool, alreadyRunning);
        InboxListener listener;
        QVERIFY(listener.listening);
        if (alreadyRunning) {
            running = std::make_unique<QProcess>();
            running->setProcessEnvironment(environment());
            running->setStandardOutputFile(QProcess::nullDevice());
            running->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            running->start(application(), {});
            // Listening on the bus once launched; its empty first work is there.
            WAIT_FOR(serviceRunning());
            WAIT_FOR(sessionFolders(storage()).size() == 1);
        }

        const QJsonObject version = exchange(ping);
        QCOMPARE(version.value(QStringLiteral("version")).toString(), QStringLiteral("7.7.7"));
        QCOMPARE(version.value(QStringLiteral("desktopInstalled")).toBool(), true);

        const QJsonObject reply = exchange(job.toJson());
        QCOMPARE(reply, (QJsonObject{{QStringLiteral("ok"), true},
                                     {QStringLiteral("count"), 3},
                                     {QStringLiteral("queued"), true}}));
        WAIT_FOR(listener.notices >= 1);

        // The photos are in the work once its record lists them, in the job's order.
        WAIT_FOR(onlyRecord(storage()).value_or(RecoveryRecord{}).project.photos.size() == 3);
        const RecoveryRecord record = *onlyRecord(storage());
        for (qsizetype i = 0; i < 3; ++i) {
            const StoredPhoto& photo = record.project.photos[i];
            QCOMPARE(photo.title, job.photos[i].title);
            QImageReader image(storage() + QStringLiteral("/Sessions/") + jsonread::uuidText(record.session) +
                               QStringLiteral("/Assets/") + photo.asset);
            QCOMPARE(image.size(), servedSizes[i]);
        }
        // A new or untouched work takes the job's paper and photos per page.
        QCOMPARE(record.project.settings.paper, job.paper);
        QCOMPARE(record.project.settings.count, job.count);
        // Each original came through the proxy, inside TLS with the test's authority.
        QCOMPARE(proxy.paths(), (QStringList{QStringLiteral("photos.example.com/deniz.png"),
                                             QStringLiteral("cdn.example.net/img/da%C4%9F.jpg"),
                                             QStringLiteral("photos.example.com/kent.png?w=40")}));
        for (const ProxyRequest& request : std::as_const(proxy.requests))
            QCOMPARE(request.userAgent, QByteArray("Layvo/0.2 Linux"));
        // The inbox is empty again once the import has ended, and nothing was set aside.
        WAIT_FOR(QDir(storage() + QStringLiteral("/Jobs")).entryList(QDir::Files).isEmpty());
        QVERIFY(!QFileInfo::exists(storage() + QStringLiteral("/FailedJobs")));
        // One application: a start while it runs hands over and quits.
        WAIT_FOR(processesOf(application()).size() == 1);
        if (running)
            QCOMPARE(processesOf(application()).first(), running->processId());
    }

    // A lock that cannot be had at all is no running program: a check run fails and says why,
    // and the bridge takes its job back instead of queueing it for nobody.
    void unusableLockFailsTheStart_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("folder at the lock") << false;
        QTest::newRow("read-only support folder") << true;
    }
    void unusableLockFailsTheStart() {
        QFETCH(bool, readOnly);
        const QString jobs = storage() + QStringLiteral("/Jobs");
        QVERIFY(QDir().mkpath(jobs));
        std::optional<ReadOnlyFolder> frozen;
        std::optional<SmallDisk> inbox; // the bridge's inbox stays writable on the frozen folder
        if (readOnly) {
            frozen.emplace(storage());
            if (!frozen->mounted())
                QSKIP("a read-only support folder needs a bind mount (root)");
            inbox.emplace(jobs, 1 << 20);
            QVERIFY(inbox->mounted());
        } else {
            QVERIFY(QDir().mkpath(storage() + QStringLiteral("/workspace.lock")));
        }

        QProcess check;
        check.setProcessEnvironment(environment());
        const QString report = root->filePath(QStringLiteral("report"));
        check.start(application(), {QStringLiteral("--document-check"), report});
        QVERIFY(check.waitForFinished(waitMs));
        QCOMPARE(check.exitStatus(), QProcess::NormalExit);
        QCOMPARE(check.exitCode(), 1);
        const QString said = QString::fromUtf8(check.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("Kilit dosyası açılamadı (") + storage() +
                               QStringLiteral("/workspace.lock): ")),
                 qPrintable(said));
        QVERIFY(!QFileInfo::exists(report));

        const QJsonObject reply = exchange(job.toJson());
        QCOMPARE(reply, (QJsonObject{{QStringLiteral("ok"), false},
                                     {QStringLiteral("error"), QStringLiteral("Layvo açılamadı.")}}));
        QCOMPARE(QDir(jobs).entryList(QDir::Files), QStringList());
    }
};

QTEST_MAIN(BrowserJobTest)
#include "tst_browserjob.moc"
