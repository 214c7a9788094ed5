// The real program, on a virtual X server, saves a work of twenty photos over and over (Ctrl+S
// typed by xdotool) and is killed at random moments; the bundle and the records must always read
// back whole, and a normal start must offer the work back and restore it.
#include "fusedisk.h"
#include "killfixture.h"
#include "worksfixture.h"
#include "xwindows.h"

#include "store/fileops.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <csignal>
#include <sys/stat.h>

namespace {

constexpr int photoCount = 20;
constexpr int killCount = 15;
constexpr int processTimeoutMs = 20000;

// The quarter turns of all photos together.
qint64 turnsOf(const ProjectManifest& manifest) {
    qint64 turns = 0;
    for (const StoredPhoto& photo : manifest.photos)
        turns += photo.turns;
    return turns;
}

std::optional<RecoveryRecord> recordIn(const QString& folder) {
    try {
        return ProjectStore::readRecovery(folder);
    } catch (const Error&) {
        return std::nullopt;
    }
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

bool recordNames(const QString& folder, const QString& bundle) {
    try {
        const RecoveryRecord record = ProjectStore::readRecovery(folder);
        return record.projectPath == bundle && record.project.photos.size() == photoCount;
    } catch (const Error&) {
        return false;
    }
}

// Turns the selected photo once from the page's right-click menu in `window`. A right-click in
// the middle of the window lands on the page: on the selected photo or on the sheet around it,
// which shows the menu for the selected photo too.
void turnSelectedPhoto(const QString& window) {
    pointAtMiddle(window);
    xdotool({QStringLiteral("click"), QStringLiteral("3")});
    // Down to "90° döndür", then Return; Escape closes a menu that did nothing.
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
             QStringLiteral("Down"), QStringLiteral("Return"), QStringLiteral("Escape")});
}

} // namespace

Q_DECLARE_METATYPE(FuseDisk::Kind)

class KillSavingTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WorksFixture> fixture;

    std::unique_ptr<QProcess> start(const QStringList& arguments) {
        return startLayvo(QStringLiteral(LAYVO_BINARY), fixture->support(), QStringLiteral("xcb"), arguments);
    }

    // Opens the bundle in a fresh start and waits until the work holds it.
    std::unique_ptr<QProcess> openBundle(const QString& bundle) {
        const QStringList before = sessionFolders(fixture->support());
        std::unique_ptr<QProcess> process = start({bundle});
        const bool opened = QTest::qWaitFor(
            [&] {
                for (const QString& folder : sessionFolders(fixture->support())) {
                    if (!before.contains(folder) && recordNames(folder, bundle))
                        return true;
                }
                return false;
            },
            processTimeoutMs);
        if (!opened || focusWindow(QStringLiteral("^Yirmi ")).isEmpty())
            return nullptr;
        return process;
    }

private slots:
    void initTestCase() {
        SKIP_WITHOUT_SCREEN();
    }
    void init() { fixture = std::make_unique<WorksFixture>(); }
    void cleanup() { fixture.reset(); }

    void killedWhileSavingLosesNothing() {
        const QString bundle =
            makeTwentyPhotoBundle(fixture->library() + QStringLiteral("/Yirmi.vellumo"), photoCount);
        int leftovers = 0;
        int rewritten = 0;
        for (int round = 0; round < killCount; ++round) {
            std::unique_ptr<QProcess> process = openBundle(bundle);
            QVERIFY2(process, "the program did not open the bundle");
            const ino_t opened = inodeOf(bundle);
            // Saves one after another; the kill falls anywhere among them.
            const int killAt = int(QRandomGenerator::global()->bounded(700));
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < killAt) {
                xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
                QTest::qWait(int(QRandomGenerator::global()->bounded(40)));
            }
            killNow(*process);
            if (inodeOf(bundle) != opened)
                ++rewritten;
            const ProjectManifest manifest = ProjectStore::read(bundle);
            QCOMPARE(manifest.photos.size(), photoCount);
            for (const StoredPhoto& photo : manifest.photos)
                QVERIFY(errorOf([&] { ProjectStore::assetURL(photo.asset, bundle); }).isEmpty());
            for (const QString& folder : sessionFolders(fixture->support())) {
                if (QFileInfo::exists(folder + QStringLiteral("/recovery.json")))
                    QVERIFY2(recordNames(folder, bundle), qPrintable(folder));
            }
            // A kill in the middle of a save leaves its hidden working folder, never a broken bundle.
            leftovers = int(QDir(fixture->library())
                                .entryList({QStringLiteral(".Vellumo-*")}, QDir::Dirs | QDir::Hidden)
                                .size());
        }
        qInfo("%d kills while saving, %d after at least one save; %d unfinished working folders left",
              killCount, rewritten, leftovers);
        QVERIFY(rewritten > 0); // the keys did reach the program

        // Only the last work's folder stays; a normal start offers it and restores it.
        const QStringList folders = sessionFolders(fixture->support());
        QString last;
        for (const QString& folder : folders) {
            if (recordNames(folder, bundle) &&
                (last.isEmpty() ||
                 ProjectStore::readRecovery(folder).updated > ProjectStore::readRecovery(last).updated))
                last = folder;
        }
        QVERIFY(!last.isEmpty());
        for (const QString& folder : folders) {
            if (folder != last)
                fileops::removeTree(folder);
        }
        std::unique_ptr<QProcess> restart = start({});
        QVERIFY(!focusWindow(QStringLiteral("^Layvo$|^Vellumo$")).isEmpty() ||
                !focusWindow(QStringLiteral("Önceki")).isEmpty());
        xdotool({QStringLiteral("key"), QStringLiteral("Return")}); // "Çalışmaları geri yükle"
        QVERIFY2(!focusWindow(QStringLiteral("^Yirmi ")).isEmpty(), "the work was not restored");
        QTest::qWait(500);
        QCOMPARE(sessionFolders(fixture->support()), QStringList{last}); // no empty work was added
        killNow(*restart);
    }
    // Ctrl+S in the real program over a bundle that lies on a disk mounted through FUSE (an NTFS
    // disk, a FAT or exFAT stick): the bundle is written over, whole, and nothing stays beside it.
    void saveOverABundleOnFuseDisks_data() { addFuseDiskRows(); }
    void saveOverABundleOnFuseDisks() {
        QTemporaryDir place;
        MOUNT_FUSE_DISK(disk, place.filePath(QStringLiteral("disk")));
        // Made elsewhere and copied over file by file, as a file manager would.
        const QString made =
            makeTwentyPhotoBundle(place.filePath(QStringLiteral("Yirmi.vellumo")), photoCount);
        const QString bundle = disk.folder() + QStringLiteral("/Yirmi.vellumo");
        QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Assets")));
        for (const QString& name : QDir(made).entryList(QDir::Files))
            QVERIFY(QFile::copy(made + QLatin1Char('/') + name, bundle + QLatin1Char('/') + name));
        for (const QString& name : QDir(made + QStringLiteral("/Assets")).entryList(QDir::Files))
            QVERIFY(QFile::copy(made + QStringLiteral("/Assets/") + name,
                                bundle + QStringLiteral("/Assets/") + name));
        const QString manifest = bundle + QStringLiteral("/project.json");
        std::unique_ptr<QProcess> process = openBundle(bundle);
        QVERIFY2(process, "the program did not open the bundle");
        const ino_t opened = inodeOf(manifest);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
        const bool saved = QTest::qWaitFor(
            [&] { return inodeOf(manifest) != opened && inodeOf(manifest) != 0; }, processTimeoutMs);
        // The record naming the saved state comes after the bundle; the program is ended once it has.
        QTest::qWait(1000);
        killNow(*process);
        QVERIFY2(saved, "the bundle was not written over");
        const ProjectManifest written = ProjectStore::read(bundle);
        QCOMPARE(written.photos.size(), photoCount);
        for (const StoredPhoto& photo : written.photos)
            QVERIFY(errorOf([&] { ProjectStore::assetURL(photo.asset, bundle); }).isEmpty());
        QCOMPARE(QDir(disk.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Yirmi.vellumo")});
    }

    // The page's right-click menu changes nothing while the work saves: the save's state is the
    // one written, and a turn chosen from the menu after the save is a change of its own.
    void menuDuringASaveChangesNothing() {
        const QString bundle = makeLargePhotoBundle(fixture->library() + QStringLiteral("/Buyuk.vellumo"), 8);
        std::unique_ptr<QProcess> process = start({bundle});
        QString folder;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QStringList folders = sessionFolders(fixture->support());
                const auto record = folders.size() == 1 ? recordIn(folders.first()) : std::nullopt;
                if (record && record->projectPath == bundle)
                    folder = folders.first();
                return !folder.isEmpty();
            },
            processTimeoutMs));
        const QString window = focusWindow(QStringLiteral("^Buyuk "));
        QVERIFY2(!window.isEmpty(), "no work window");
        const auto turnFromTheMenu = [&window] { turnSelectedPhoto(window); };
        const ino_t opened = inodeOf(bundle);
        // Held while the keys are typed, so that they all wait behind Ctrl+S and come while the
        // save runs.
        QCOMPARE(::kill(pid_t(process->processId()), SIGSTOP), 0);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
        turnFromTheMenu();
        QCOMPARE(::kill(pid_t(process->processId()), SIGCONT), 0);
        // The first record written after the new bundle is the one the save's end writes.
        std::optional<RecoveryRecord> record;
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (inodeOf(bundle) == opened)
                    return false;
                record = recordIn(folder);
                return record &&
                       record->updated > QFileInfo(bundle + QStringLiteral("/project.json")).lastModified();
            },
            processTimeoutMs));
        const ProjectManifest written = ProjectStore::read(bundle);
        QCOMPARE(turnsOf(written), qint64(0));
        QCOMPARE(turnsOf(record->project), qint64(0));
        QCOMPARE(record->savedFingerprint, written.fingerprint());

        // Once the save is over the menu turns the photo, and the work shows itself changed.
        bool turned = false;
        for (int attempt = 0; attempt < 5 && !turned; ++attempt) {
            turnFromTheMenu();
            turned = QTest::qWaitFor(
                [&] {
                    record = recordIn(folder);
                    return record && turnsOf(record->project) != 0;
                },
                3000);
        }
        QVERIFY2(turned, "the menu did not reach the program");
        QCOMPARE(record->savedFingerprint, written.fingerprint());
        killNow(*process);
    }

    // A kill in the moment after a save has put the new bundle in place, before the record names
    // it: the next start restores the work tied to the bundle that holds exactly its state, and
    // the quit leaves that bundle as the only one, with no second copy beside it.
    void killedAsTheSaveEndsKeepsItsBundle() {
        const QString bundle = makeLargePhotoBundle(fixture->library() + QStringLiteral("/Buyuk.vellumo"), 2);
        std::optional<RecoveryRecord> record;
        bool caught = false;
        int attempt = 0;
        for (; attempt < 5 && !caught; ++attempt) {
            for (const QString& folder : sessionFolders(fixture->support()))
                fileops::removeTree(folder);
            std::unique_ptr<QProcess> process = start({bundle});
            const QString window = focusWindow(QStringLiteral("^Buyuk "));
            QVERIFY2(!window.isEmpty(), "no work window");
            QString folder;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const QStringList folders = sessionFolders(fixture->support());
                    record = folders.size() == 1 ? recordIn(folders.first()) : std::nullopt;
                    if (record && record->projectPath == bundle)
                        folder = folders.first();
                    return !folder.isEmpty();
                },
                processTimeoutMs));
            const std::optional<QByteArray> opened = record->savedFingerprint;
            turnSelectedPhoto(window);
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             record = recordIn(folder);
                             return record && turnsOf(record->project) != 0;
                         },
                         processTimeoutMs),
                     "the menu did not reach the program");
            const ino_t before = inodeOf(bundle);
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
            // Killed the moment the new bundle takes the old one's place.
            QElapsedTimer clock;
            clock.start();
            while (inodeOf(bundle) == before && clock.elapsed() < processTimeoutMs) {
            }
            killNow(*process);
            record = recordIn(folder);
            caught = record && record->savedFingerprint == opened &&
                     turnsOf(ProjectStore::read(bundle)) == turnsOf(record->project);
        }
        QVERIFY2(caught, "no kill fell between the save and its record");
        qInfo("the kill fell between the save and its record at attempt %d", attempt);

        std::unique_ptr<QProcess> restart = start({});
        QVERIFY(!focusWindow(QStringLiteral("^Vellumo$")).isEmpty());
        xdotool({QStringLiteral("key"), QStringLiteral("Return")}); // "Çalışmaları geri yükle"
        const QString window = focusWindow(QStringLiteral("^Buyuk "));
        QVERIFY2(!window.isEmpty(), "the work came back without its bundle");
        typeInto(window, QStringLiteral("ctrl+q"));
        QVERIFY2(restart->waitForFinished(processTimeoutMs), "the quit did not end the program");
        QCOMPARE(QDir(fixture->library()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Buyuk.vellumo")});
        QCOMPARE(turnsOf(ProjectStore::read(bundle)), turnsOf(record->project));
    }

    // Escape in the saved-works chooser closes it; pressed again it deletes nothing.
    void escapeInTheChooserDeletesNothing() {
        const QString bundle = makeTwentyPhotoBundle(fixture->library() + QStringLiteral("/Eski.vellumo"), 2);
        std::unique_ptr<QProcess> process = start({});
        QVERIFY2(!focusWindow(QStringLiteral(" · Vellumo ")).isEmpty(), "no work window");
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+o")});
        QVERIFY2(!focusWindow(QStringLiteral("^Vellumo$")).isEmpty(), "the chooser did not open");
        for (int press = 0; press < 2; ++press) {
            const QString alert =
                visibleWindows(QStringLiteral("^Vellumo$")).section(QLatin1Char('\n'), 0, 0);
            if (!alert.isEmpty())
                xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), alert});
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            QTest::qWait(700);
        }
        QVERIFY(QFileInfo::exists(bundle + QStringLiteral("/project.json")));
        QVERIFY2(visibleWindows(QStringLiteral("^Vellumo$")).isEmpty(), "an alert is still open");
        killNow(*process);
    }
};

QTEST_MAIN(KillSavingTest)
#include "killsaving.moc"
