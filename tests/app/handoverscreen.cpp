// A second start that cannot reach the running program, as the user meets it: the real program
// twice on a virtual X server, the first without a session bus, the second on the test's bus.
#include "killfixture.h"
#include "testsupport.h"
#include "xwindows.h"

#include <QProcess>
#include <QTest>
#include <memory>

namespace {

constexpr int waitMs = 20000;

} // namespace

class HandOverScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<HermeticStorage> storage;
    std::unique_ptr<QProcess> first, second;

private slots:
    void initTestCase() { SKIP_WITHOUT_SCREEN(); }
    void init() { storage = std::make_unique<HermeticStorage>(); }
    void cleanup() {
        for (QProcess* process : {first.get(), second.get()}) {
            if (process && process->state() != QProcess::NotRunning)
                killNow(*process);
        }
        first.reset();
        second.reset();
        storage.reset();
    }

    // The second start shows why in an alert; Return ends it with 1, and the first runs on.
    void unreachableInstanceIsShown() {
        first = startLayvo(QStringLiteral(LAYVO_BINARY), storage->path(), QStringLiteral("xcb"), {},
                           [this](QProcess& process) {
                               QProcessEnvironment environment = process.processEnvironment();
                               environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                                  QStringLiteral("unix:path=") + storage->path() +
                                                      QStringLiteral("/no-bus"));
                               process.setProcessEnvironment(environment);
                           });
        QVERIFY2(!focusWindow(QStringLiteral("^Adsız çalışma 1 ")).isEmpty(),
                 "the first start opened no work");
        second = startLayvo(QStringLiteral(LAYVO_BINARY), storage->path(), QStringLiteral("xcb"), {});
        const QString alert = nextAlert(QString(), waitMs);
        QVERIFY2(!alert.isEmpty(), "no alert");
        typeInto(alert, QStringLiteral("Return"));
        QVERIFY(second->waitForFinished(waitMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        QCOMPARE(sessionFolders(storage->path()).size(), 1); // no work of its own
        QVERIFY(first->waitForStarted(waitMs));
        QVERIFY2(!first->waitForFinished(0), "the first start ended");
    }
};

QTEST_MAIN(HandOverScreenTest)
#include "handoverscreen.moc"
