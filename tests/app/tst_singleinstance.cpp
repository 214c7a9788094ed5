#include "appfixture.h"
#include "processes.h"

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
    int notices = 0;

    // Starts the real program on the test's support folder, working in that folder.
    // With `withErrors`, its standard error is kept for the test to read.
    QProcess* start(const QStringList& arguments, bool withBus = true, bool withErrors = false) {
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
        process->setProcessChannelMode(withErrors ? QProcess::SeparateChannels
                                                  : QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(LAYVO_BINARY), arguments);
        processes.push_back(std::move(process));
        return processes.back().get();
    }

    // Launches `workspace` in the event loop; the exit code the launch ends it with.
    int launchToItsEnd(Workspace& workspace) {
        QMetaObject::invokeMethod(&workspace, &Workspace::launch, Qt::QueuedConnection);
        QTimer stuck; // ends a launch that never ends itself with a code no start gives
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, this, [] { QCoreApplication::exit(-1); });
        stuck.start(processTimeoutMs);
        return QCoreApplication::exec();
    }

    // Holds "workspace.lock" as a running instance would; -1 when it could not.
    int holdLock() {
        const int lock = filelock::open(fixture->storage.path() + QStringLiteral("/workspace.lock"));
        if (lock >= 0 && filelock::tryLockExclusive(lock))
            return lock;
        filelock::release(lock);
        return -1;
    }

public slots:
    void heardNotice() { ++notices; }

private slots:
    void init() {
        fixture = std::make_unique<AppFixture>();
        notices = 0;
    }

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
        QCOMPARE(launchToItsEnd(workspace), 1);
        QVERIFY(!workspace.launched);
        QVERIFY(workspace.documents.isEmpty());
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(fixture->alerts[0].message, QStringLiteral("Layvo açılamadı"));
        QCOMPARE(fixture->alerts[0].informativeText, QStringLiteral("Kilit dosyası açılamadı (") + lock +
                                                         QStringLiteral("): ") +
                                                         systemError(EISDIR).description());
    }

    // Nothing answers on the bus: the start says so in its alert and fails.
    void handOverThatFailsSaysWhy() {
        if (!sessionBus())
            QSKIP("no session bus");
        const int lock = holdLock();
        QVERIFY(lock >= 0);
        Workspace workspace;
        QCOMPARE(launchToItsEnd(workspace), 1);
        filelock::release(lock);
        QVERIFY(!workspace.launched);
        QVERIFY(workspace.documents.isEmpty());
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(fixture->alerts[0].message, QStringLiteral("Layvo açılamadı"));
        QCOMPARE(fixture->alerts[0].informativeText,
                 QStringLiteral(
                     "Zaten çalışan programa ulaşılamadı (com.vellumo): Oturum veri yolunda bulunamadı."));
    }

    // The real program started without a session bus cannot be reached by a later start, with a
    // bus or without: that start says why (here on standard error, as a check run) and fails,
    // and the first goes on holding the lock.
    void unreachableInstanceFailsTheNextStart_data() {
        QTest::addColumn<bool>("withBus"); // the second start's
        QTest::addColumn<QString>("reason");
        QTest::newRow("second start on a bus") << true << QStringLiteral("Oturum veri yolunda bulunamadı.");
        QTest::newRow("second start without one")
            << false << QStringLiteral("Bu başlatmanın oturum veri yolu yok.");
    }
    void unreachableInstanceFailsTheNextStart() {
        QFETCH(bool, withBus);
        QFETCH(QString, reason);
        if (withBus && !sessionBus())
            QSKIP("no session bus");
        const QString storage = fixture->storage.path();
        QProcess* first = start({}, false);
        QTRY_COMPARE_WITH_TIMEOUT(sessionCount(storage), 1, processTimeoutMs);

        QProcess* second = start({QStringLiteral("--document-check")}, withBus, true);
        QVERIFY(second->waitForFinished(processTimeoutMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        const QString errors = QString::fromUtf8(second->readAllStandardError());
        QVERIFY2(errors.split(u'\n').contains(
                     QStringLiteral("Zaten çalışan programa ulaşılamadı (com.vellumo): ") + reason),
                 qPrintable(errors));
        QVERIFY(first->waitForStarted(processTimeoutMs));
        QVERIFY2(!first->waitForFinished(0), "the first start ended");
        QCOMPARE(sessionCount(storage), 1);
        const int probe = holdLock();
        QCOMPARE(probe, -1);
    }

    // Two starts at once: the one that took the lock takes its name on the bus a moment later, and
    // the other's hand-over still reaches it.
    void handOverWaitsForTheNameOfAStartUnderWay() {
        if (!sessionBus())
            QSKIP("no session bus");
        const int lock = holdLock();
        QVERIFY(lock >= 0);
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.connect(QString(), QStringLiteral("/com/vellumo"), QStringLiteral("com.vellumo"),
                            QStringLiteral("inbox"), this, SLOT(heardNotice())));
        QProcess* second = start({QStringLiteral("--document-check")}, true, true);
        // The second start wakes the first just before it hands over; only then is the name taken.
        QTRY_COMPARE_WITH_TIMEOUT(notices, 1, processTimeoutMs);
        QTest::qWait(100);
        InstanceChannel channel;
        QVERIFY(channel.listen());
        QSignalSpy handedOver(&channel, &InstanceChannel::handedOver);
        QString errors;
        QTRY_VERIFY2_WITH_TIMEOUT(handedOver.size() == 1 || second->state() == QProcess::NotRunning,
                                  "neither handed over nor ended", processTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, processTimeoutMs);
        errors = QString::fromUtf8(second->readAllStandardError());
        QVERIFY2(!errors.contains(QStringLiteral("ulaşılamadı")), qPrintable(errors));
        QCOMPARE(handedOver.size(), 1);
        QCOMPARE(handedOver[0][1].toBool(), true); // a reopen request
        QCOMPARE(second->exitCode(), 0);
        bus.disconnect(QString(), QStringLiteral("/com/vellumo"), QStringLiteral("com.vellumo"),
                       QStringLiteral("inbox"), this, SLOT(heardNotice()));
        filelock::release(lock);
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

    void secondStartQuitsAndTheLockStays() {
        if (!sessionBus())
            QSKIP("no session bus");
        const QString storage = fixture->storage.path();
        QProcess* first = start({});
        // The first start has taken the lock once its empty work exists.
        QTRY_COMPARE_WITH_TIMEOUT(sessionCount(storage), 1, processTimeoutMs);
        const QString lock = storage + QStringLiteral("/workspace.lock");
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(lock).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));

        QProcess* second = start({});
        QVERIFY(second->waitForFinished(processTimeoutMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(stillRunning(*first), "the first program ended");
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
