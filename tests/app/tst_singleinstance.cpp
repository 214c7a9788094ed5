#include "appfixture.h"

#include "app/instancechannel.h"
#include "platform/filelock.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int processTimeoutMs = 20000;

qsizetype sessionCount(const QString& storage) {
    return QDir(storage + QStringLiteral("/Sessions")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

bool sessionBus() {
    return QDBusConnection::sessionBus().isConnected();
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppFixture> fixture;
    std::vector<std::unique_ptr<QProcess>> processes;

    // Starts the real program on the test's support folder, working in that folder.
    QProcess* start(const QStringList& arguments, bool withBus = true) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLUMO_TEST_STORAGE"), fixture->storage.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!withBus)
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") +
                                                                               fixture->storage.path() +
                                                                               QStringLiteral("/no-bus"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(fixture->storage.path());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(LAYVO_BINARY), arguments);
        processes.push_back(std::move(process));
        return processes.back().get();
    }

private slots:
    void init() { fixture = std::make_unique<AppFixture>(); }

    void cleanup() {
        for (const auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(processTimeoutMs);
            }
        }
        processes.clear();
        fixture.reset();
    }

    void handOverReachesTheRunningWorkspace() {
        if (!sessionBus())
            QSKIP("no session bus");
        Workspace workspace;
        workspace.launch();
        QVERIFY(workspace.launched);
        workspace.documentClosed(workspace.documents.first());
        QVERIFY(workspace.documents.isEmpty());

        QProcess* second = start({});
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, processTimeoutMs);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The reopen request of the second start opened an empty work here.
        QTRY_COMPARE(workspace.documents.size(), 1);
    }

    // A lock that cannot be opened is no other instance: the start says why and fails.
    void unusableLockFailsTheStart() {
        const QString lock = fixture->storage.path() + QStringLiteral("/workspace.lock");
        QVERIFY(QDir().mkpath(lock));
        Workspace workspace;
        QMetaObject::invokeMethod(&workspace, &Workspace::launch, Qt::QueuedConnection);
        QTimer stuck; // ends a launch that never ends itself with a code no start gives
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, this, [] { QCoreApplication::exit(-1); });
        stuck.start(processTimeoutMs);
        QCOMPARE(QCoreApplication::exec(), 1);
        QVERIFY(!workspace.launched);
        QVERIFY(workspace.documents.isEmpty());
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(fixture->alerts[0].message, QStringLiteral("Layvo açılamadı"));
        QCOMPARE(fixture->alerts[0].informativeText, QStringLiteral("Kilit dosyası açılamadı (") + lock +
                                                         QStringLiteral("): ") +
                                                         systemError(EISDIR).description());
    }

    void filesAreHandedOverAsAbsolutePaths() {
        if (!sessionBus())
            QSKIP("no session bus");
        const int lock = filelock::open(fixture->storage.path() + QStringLiteral("/workspace.lock"));
        QVERIFY(filelock::tryLockExclusive(lock));
        InstanceChannel channel;
        QVERIFY(channel.listen());
        QSignalSpy notices(&channel, &InstanceChannel::inboxNotice);
        QSignalSpy handedOver(&channel, &InstanceChannel::handedOver);

        QProcess* second = start({QStringLiteral("a.vellumo"), QStringLiteral("sub/../b.vellumo")});
        QTRY_COMPARE_WITH_TIMEOUT(handedOver.size(), 1, processTimeoutMs);
        const QString folder = QDir(fixture->storage.path()).canonicalPath();
        QCOMPARE(handedOver[0][0].toStringList(),
                 (QStringList{folder + QStringLiteral("/a.vellumo"), folder + QStringLiteral("/b.vellumo")}));
        QCOMPARE(handedOver[0][1].toBool(), false); // files, not a reopen request
        QTRY_COMPARE(notices.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, processTimeoutMs);
        QCOMPARE(second->exitCode(), 0);
        filelock::release(lock);
    }

    void secondStartQuitsAndTheLockStays_data() {
        QTest::addColumn<bool>("withBus");
        QTest::newRow("session bus") << true;
        QTest::newRow("no session bus") << false;
    }
    void secondStartQuitsAndTheLockStays() {
        QFETCH(bool, withBus);
        if (withBus && !sessionBus())
            QSKIP("no session bus");
        const QString storage = fixture->storage.path();
        QProcess* first = start({}, withBus);
        // The first start has taken the lock once its empty work exists.
        QTRY_COMPARE_WITH_TIMEOUT(sessionCount(storage), 1, processTimeoutMs);
        const QString lock = storage + QStringLiteral("/workspace.lock");
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(lock).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));

        QProcess* second = start({}, withBus);
        QVERIFY(second->waitForFinished(processTimeoutMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(sessionCount(storage), 1); // the second start opened no work
        // Quitting released only the second start's own descriptor: the first still holds the lock.
        const int probe = filelock::open(lock);
        QVERIFY(probe >= 0);
        QVERIFY(!filelock::tryLockExclusive(probe));
        filelock::release(probe);

        first->kill();
        QVERIFY(first->waitForFinished(processTimeoutMs));
        QVERIFY(QFile::exists(lock));
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
