// A quit sent by a signal, as the desktop sends it when the session ends: nobody is there to
// answer, so it waits for the work's file operation and shows no alert.
#include "worksfixture.h"
#include "smalldisk.h"
#include "syncgate.h"

#include "app/quitsignals.h"
#include "store/projectstore.h"
#include "store/recovery.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <csignal>

class QuitSignalsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WorksFixture> fixture;

    Workspace& workspace() { return *fixture->workspace; }

    // A work of two photos with equal boxes of the default 10 × 14 cm, saved in the library.
    Work* savedEqualWork() {
        Work* work = workspace().newDocument();
        addPhotos(*work, 2);
        work->setEqualSize(true);
        fixture->typed = QStringLiteral("Eşit");
        filesOf(*work).saveDocument();
        waitIdle(*work);
        fixture->alerts.clear();
        return work;
    }

private slots:
    void initTestCase() {
        // The signals reach whichever workspace the test has made last.
        routeQuitSignals(this, [this] {
            if (fixture)
                workspace().quitOnSignal();
        });
    }
    void init() { fixture = std::make_unique<WorksFixture>(); }
    void cleanup() { fixture.reset(); }

    // The quit comes while a save waits for the disk: the save ends, then the quit goes on.
    void waitsForARunningSave() {
        Work* work = workspace().newDocument();
        addPhotos(*work, 2);
        QSignalSpy answers(&workspace(), &Workspace::quitAnswered);
        bool busyAtSignal = false;
        SyncGate gate(QStringLiteral("/project.json"), [&] {
            if (workspace().terminating)
                return;
            busyAtSignal = work->busy;
            ::raise(SIGTERM);
            QVERIFY(QTest::qWaitFor([&] { return workspace().terminating; }, 5000));
            QCoreApplication::processEvents(); // the walk's first step, while the disk is held
        });
        fixture->typed = QStringLiteral("Albüm");
        std::optional<bool> saved;
        filesOf(*work).saveProject(false, [&saved](bool done) { saved = done; });
        fixture->alerts.clear(); // the name asked for
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 15000);
        QVERIFY(busyAtSignal);
        QCOMPARE(answers.first().first().toBool(), true);
        QCOMPARE(saved, true);
        QCOMPARE(fixture->takeMessages(), QStringList());
        QCOMPARE(ProjectStore::read(fixture->library() + QStringLiteral("/Albüm.vellumo")).photos.size(), 2);
        QVERIFY(work->closed);
    }

    // A changed work that cannot be saved into the library, or whose record cannot be written
    // any more: the signal's quit ends all the same, without a word, and the work's folder keeps
    // the last record written for the next start.
    void unsavableWorkKeepsItsRecord_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("no library") << QStringLiteral("library is a file");
        QTest::newRow("library full") << QStringLiteral("library full");
        QTest::newRow("record unwritable") << QStringLiteral("record unwritable");
    }
    void unsavableWorkKeepsItsRecord() {
        QFETCH(QString, failure);
        Work* work = workspace().newDocument();
        addPhotos(*work, 2);
        filesOf(*work).flushRecovery();
        addPhotos(*work, 1);
        const QString session = work->sessionDirectory();
        std::unique_ptr<SmallDisk> disk;
        if (failure == QLatin1String("library is a file")) {
            QFile blocker(fixture->library());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
        } else {
            disk = std::make_unique<SmallDisk>(
                failure == QLatin1String("library full") ? fixture->library() : session, 1024 * 1024);
            if (!disk->mounted())
                QSKIP("needs root to mount a small file system");
            QVERIFY(failure == QLatin1String("library full") ? disk->leaveRoom(0) : disk->makeReadOnly());
        }
        QSignalSpy answers(&workspace(), &Workspace::quitAnswered);
        ::raise(SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 15000);
        QCOMPARE(answers.first().first().toBool(), true);
        QCOMPARE(fixture->takeMessages(), QStringList());
        QVERIFY(work->closed);
        disk.reset(); // the record written before, under the read-only one, shows again
        const qsizetype expected = failure == QLatin1String("record unwritable") ? 2 : 3;
        QCOMPARE(ProjectStore::readRecovery(session).project.photos.size(), expected);
    }

    // A size typed and refused: the signal's quit leaves it out without a word and keeps the
    // work as it was; the menu's quit says why, as before.
    void refusedTypedSize_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("bySignal");
        for (const auto& [name, text] : {std::pair("letters", "abc"), std::pair("empty", ""),
                                         std::pair("too small", "0,1")}) {
            QTest::addRow("%s, signal", name) << QString::fromUtf8(text) << true;
            QTest::addRow("%s, menu", name) << QString::fromUtf8(text) << false;
        }
    }
    void refusedTypedSize() {
        QFETCH(QString, typed);
        QFETCH(bool, bySignal);
        Work* work = savedEqualWork();
        QLineEdit* width = fixture->window(*work)->controls().commonWidth;
        QVERIFY(width->isEnabled());
        width->setFocus();
        width->selectAll();
        QTest::keyClick(width, Qt::Key_Backspace);
        QTest::keyClicks(width, typed);
        QSignalSpy answers(&workspace(), &Workspace::quitAnswered);
        if (bySignal)
            ::raise(SIGTERM);
        else
            workspace().terminate();
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 15000);
        QCOMPARE(answers.first().first().toBool(), true);
        QCOMPARE(fixture->takeMessages().size(), bySignal ? 0 : 1);
        QCOMPARE(work->settings.commonWidth(), 100.0);
        QVERIFY(!isDirty(*work));
        QCOMPARE(ProjectStore::read(*work->projectPath).settings.commonWidth(), 100.0);
    }
};

QTEST_MAIN(QuitSignalsTest)
#include "tst_quitsignals.moc"
