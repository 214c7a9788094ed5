// The real program is killed at random moments while it writes a work of twenty photos; every
// record and bundle it leaves must read back whole, and the next start must offer the work.
#include "fusedisk.h"
#include "killfixture.h"
#include "smalldisk.h"
#include "worksfixture.h"

#include "core/jsonread.h"
#include "store/fileops.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <utility>

namespace {

constexpr int photoCount = 20;
constexpr int killCount = 50;
constexpr int pdfKillCount = 12;
constexpr int processTimeoutMs = 20000;

// Whether the folder holds a finished record; fails the test when it holds a torn one.
bool checkRecord(const QString& folder, const QString& bundle) {
    if (!QFileInfo::exists(folder + QStringLiteral("/recovery.json")))
        return false;
    const QString error = errorOf([&] {
        const RecoveryRecord record = ProjectStore::readRecovery(folder);
        if (record.projectPath != bundle || record.project.photos.size() != photoCount)
            throw issue(QStringLiteral("unexpected record"));
    });
    if (!error.isEmpty())
        qWarning("torn record in %s: %s", qPrintable(folder), qPrintable(error));
    return error.isEmpty();
}

bool hasRecord(const QString& support, const QString& bundle) {
    const QStringList folders = sessionFolders(support);
    return std::any_of(folders.cbegin(), folders.cend(),
                       [&bundle](const QString& folder) { return checkRecord(folder, bundle); });
}

// Photos of noise, which no compression makes much smaller, so most of a PDF run is writing.
void writeNoisePhotos(const QString& folder, int count) {
    for (int i = 0; i < count; ++i) {
        QImage image(900, 600, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, QRandomGenerator::global()->generate());
        image.save(folder + QStringLiteral("/%1.png").arg(i + 1), "PNG");
    }
}

// The entries of the folder that are no finished output of the export check.
QStringList unfinished(const QString& folder) {
    QStringList left;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!name.endsWith(QLatin1String(".pdf")) && !name.endsWith(QLatin1String(".json")) &&
            !name.endsWith(QLatin1String(".txt")))
            left.append(name);
    return left;
}

} // namespace

Q_DECLARE_METATYPE(FuseDisk::Kind)

class KillRecoveryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WorksFixture> fixture;

    std::unique_ptr<QProcess> start(const QStringList& arguments,
                                    const std::function<void(QProcess&)>& prepare = {}) {
        return startLayvo(QStringLiteral(LAYVO_BINARY), fixture->support(), QStringLiteral("offscreen"),
                          arguments, prepare);
    }

private slots:
    void init() { fixture = std::make_unique<WorksFixture>(); }
    void cleanup() { fixture.reset(); }

    void killedWhileWritingLosesNothing() {
        QTemporaryDir desk;
        const QString bundle =
            makeTwentyPhotoBundle(desk.path() + QStringLiteral("/Yirmi.vellumo"), photoCount);
        const auto bundleBefore = folderSnapshot(bundle);

        // How long one start takes to open the work and write its record.
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QProcess> first = start({bundle});
        QVERIFY(first->waitForStarted(processTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(hasRecord(fixture->support(), bundle), processTimeoutMs);
        const qint64 opening = clock.elapsed();
        killNow(*first);

        // Kills spread over the whole opening, each start writing copies and a record anew.
        int withRecord = 0;
        int withoutRecord = 0;
        for (int round = 0; round < killCount; ++round) {
            for (const QString& folder : sessionFolders(fixture->support()))
                fileops::removeTree(folder); // each round starts from a clean "Sessions"
            std::unique_ptr<QProcess> process = start({bundle});
            QVERIFY(process->waitForStarted(processTimeoutMs));
            QTest::qWait(int(QRandomGenerator::global()->bounded(opening * 5 / 4 + 1)));
            killNow(*process);
            for (const QString& folder : sessionFolders(fixture->support())) {
                if (checkRecord(folder, bundle))
                    ++withRecord;
                else if (QFileInfo::exists(folder + QStringLiteral("/recovery.json")))
                    QFAIL("a recovery record was torn by the kill");
                else
                    ++withoutRecord;
            }
            QCOMPARE(folderSnapshot(bundle), bundleBefore);
            QVERIFY(errorOf([&] { ProjectStore::read(bundle); }).isEmpty());
        }
        qInfo("%d kills: %d left a record, %d were too early for one", killCount, withRecord, withoutRecord);

        // A last start killed once its record is on disk; the next start offers it back.
        for (const QString& folder : sessionFolders(fixture->support()))
            fileops::removeTree(folder);
        std::unique_ptr<QProcess> last = start({bundle});
        QVERIFY(last->waitForStarted(processTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(hasRecord(fixture->support(), bundle), processTimeoutMs);
        killNow(*last);
        const QStringList left = sessionFolders(fixture->support());
        QCOMPARE(left.size(), 1);

        fixture->answer = 0; // "Çalışmaları geri yükle"
        fixture->workspace->launch();
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(fixture->alerts.first().message, QStringLiteral("Önceki çalışmalar bulundu"));
        QVERIFY(fixture->alerts.first().informativeText.startsWith(QStringLiteral("1 çalışma, ")));
        QCOMPARE(fixture->workspace->documents.size(), 1);
        Work* restored = fixture->workspace->documents.first();
        QVERIFY(waitIdle(*restored));
        QCOMPARE(restored->sessionDirectory(), left.first());
        QCOMPARE(restored->photos.size(), photoCount);
        QCOMPARE(restored->projectPath, bundle);
        QVERIFY(!isDirty(*restored));
        fixture->workspace->shutDown();
    }
    // A request to end from outside takes the normal quit: an untouched work gives up its
    // folder, a changed work never saved goes into the library, and the program ends normally.
    void quitSignalsTakeTheNormalQuit_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("changed");
        for (const auto& [name, signal] :
             {std::pair("SIGTERM", SIGTERM), std::pair("SIGHUP", SIGHUP), std::pair("SIGINT", SIGINT)}) {
            QTest::addRow("%s, untouched", name) << signal << false;
            QTest::addRow("%s, changed", name) << signal << true;
        }
    }
    void quitSignalsTakeTheNormalQuit() {
        QFETCH(int, signal);
        QFETCH(bool, changed);
        QTemporaryDir photos;
        QStringList arguments;
        if (changed) {
            for (const char* name : {"a.png", "b.png"}) {
                QImage image(40, 30, QImage::Format_RGB32);
                image.fill(Qt::darkGreen);
                QVERIFY(image.save(photos.filePath(QString::fromLatin1(name)), "PNG"));
            }
            arguments = {QStringLiteral("--test-photos"), photos.path()};
        }
        std::unique_ptr<QProcess> process = start(arguments);
        QVERIFY(process->waitForStarted(processTimeoutMs));
        const QString ready = changed ? QStringLiteral("/recovery.json") : QStringLiteral("/Assets");
        QTRY_VERIFY_WITH_TIMEOUT(sessionFolders(fixture->support()).size() == 1 &&
                                     QFileInfo::exists(sessionFolders(fixture->support()).first() + ready),
                                 processTimeoutMs);
        QCOMPARE(::kill(pid_t(process->processId()), signal), 0);
        QVERIFY(process->waitForFinished(processTimeoutMs));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        QCOMPARE(sessionFolders(fixture->support()), QStringList());
        const QStringList saved =
            QDir(fixture->library())
                .entryList({QStringLiteral("*.vellumo")}, QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(saved.size(), changed ? 1 : 0);
        if (changed)
            QCOMPARE(ProjectStore::read(fixture->library() + QLatin1Char('/') + saved.first()).photos.size(),
                     2);
    }

    // A signal while a bundle is being opened: the opening ends, then the quit goes on, with no
    // alert waiting for someone. Held at the moment some photos are copied and some are not.
    void signalWaitsForAnOpening() {
        constexpr int photos = 12;
        QTemporaryDir desk;
        const QString bundle = makeLargePhotoBundle(desk.path() + QStringLiteral("/Buyuk.vellumo"), photos);
        const auto bundleBefore = folderSnapshot(bundle);
        const auto copied = [this] {
            const QStringList folders = sessionFolders(fixture->support());
            return folders.isEmpty() ? qsizetype(0)
                                     : QDir(folders.first() + QStringLiteral("/Assets")).entryList(QDir::Files).size();
        };
        std::unique_ptr<QProcess> process;
        bool caught = false;
        for (int round = 0; round < 10 && !caught; ++round) {
            if (process)
                killNow(*process);
            for (const QString& folder : sessionFolders(fixture->support()))
                fileops::removeTree(folder);
            process = start({bundle});
            QVERIFY(process->waitForStarted(processTimeoutMs));
            QElapsedTimer clock;
            clock.start();
            while (copied() == 0 && clock.elapsed() < processTimeoutMs)
                QThread::usleep(200);
            QCOMPARE(::kill(pid_t(process->processId()), SIGSTOP), 0);
            caught = copied() > 0 && copied() < photos;
        }
        QVERIFY2(caught, "the opening was never caught under way");
        QCOMPARE(::kill(pid_t(process->processId()), SIGTERM), 0);
        QCOMPARE(::kill(pid_t(process->processId()), SIGCONT), 0);
        QVERIFY2(process->waitForFinished(processTimeoutMs), "the quit did not go on after the opening");
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        QCOMPARE(sessionFolders(fixture->support()), QStringList()); // opened whole, unchanged
        QCOMPARE(folderSnapshot(bundle), bundleBefore);
    }

    // What a kill before a work's first record leaves (a session folder with a pasted image and
    // no record) goes at the next start; a "Clipboard" that is a link is not followed.
    void nextStartClearsWhatAKillLeft() {
        const QString orphan = fixture->support() + QStringLiteral("/Sessions/") +
                               jsonread::uuidText(QUuid::createUuid()) + QStringLiteral("/Assets");
        QTemporaryDir elsewhere;
        const QString theirs =
            elsewhere.filePath(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.image"));
        for (const QString& file : QStringList{orphan + QStringLiteral("/A.image"), theirs}) {
            QVERIFY(QDir().mkpath(QFileInfo(file).path()));
            QFile image(file);
            QVERIFY(image.open(QIODevice::WriteOnly) && image.write("image") == 5);
        }
        QVERIFY(QFile::link(elsewhere.path(), fixture->support() + QStringLiteral("/Clipboard")));

        std::unique_ptr<QProcess> process = start({});
        QVERIFY(process->waitForStarted(processTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(sessionFolders(fixture->support()).size() == 1 &&
                                     !QFileInfo::exists(QFileInfo(orphan).path()),
                                 processTimeoutMs);
        QVERIFY(QFileInfo::exists(theirs));
        killNow(*process);
    }

    // Ending a check run puts nothing into the library but what the check itself saves there;
    // a changed test work keeps its record instead.
    void endingACheckRunSavesNoWork_data() {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("report"); // what the check writes when it is done
        QTest::addColumn<QStringList>("library");
        QTest::addColumn<bool>("kept"); // the test work's record stays
        QTest::newRow("export test") << QStringLiteral("--export-test") << QStringLiteral("result.txt")
                                     << QStringList() << true;
        // Run on its own: with test photos the layout check does not run.
        QTest::newRow("layout check")
            << QStringLiteral("--layout-check") << QStringLiteral("layout.json") << QStringList() << false;
        QTest::newRow("document check")
            << QStringLiteral("--document-check") << QStringLiteral("document-check.json")
            << QStringList{QStringLiteral("Tam çalışma.vellumo")} << false;
    }
    void endingACheckRunSavesNoWork() {
        QFETCH(QString, check);
        QFETCH(QString, report);
        QFETCH(QStringList, library);
        QFETCH(bool, kept);
        QTemporaryDir photos;
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QVERIFY(image.save(photos.filePath(QString::fromLatin1(name)), "PNG"));
        }
        QTemporaryDir output;
        // The layout check names its report; the others write into a folder.
        const bool layout = check == QLatin1String("--layout-check");
        QStringList arguments{check, layout ? output.filePath(report) : output.path()};
        if (!layout)
            arguments << QStringLiteral("--test-photos") << photos.path();
        std::unique_ptr<QProcess> process =
            startLayvo(QStringLiteral(LAYVO_BINARY), fixture->support(),
                       QStringLiteral("offscreen:configfile=") + QStringLiteral(AUDIT_SCREENS), arguments);
        QVERIFY(process->waitForStarted(processTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output.filePath(report)).size() > 0, 60000);
        QCOMPARE(::kill(pid_t(process->processId()), SIGTERM), 0);
        QVERIFY(process->waitForFinished(processTimeoutMs));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        QCOMPARE(QDir(fixture->library()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 library);
        if (kept) {
            const QStringList folders = sessionFolders(fixture->support());
            QCOMPARE(folders.size(), 1);
            QCOMPARE(ProjectStore::readRecovery(folders.first()).project.photos.size(), 3);
        }
    }

    // A kill while the export check writes its PDFs leaves nothing of an unfinished one beside
    // them: every entry of their folder is a whole PDF or a report.
    void killedWhileWritingPdfsLeavesNoTemporary() {
        QTemporaryDir photos;
        writeNoisePhotos(photos.path(), 4);
        const auto run = [&](const QString& output) {
            return start({QStringLiteral("--test-photos"), photos.path(), QStringLiteral("--export-test"), output});
        };
        // How long one run takes to write every PDF.
        QElapsedTimer clock;
        clock.start();
        {
            QTemporaryDir output;
            std::unique_ptr<QProcess> whole = run(output.path());
            QVERIFY(whole->waitForStarted(processTimeoutMs));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(output.filePath(QStringLiteral("result.txt"))),
                                     processTimeoutMs * 3);
            killNow(*whole);
        }
        const qint64 writing = clock.elapsed();
        QStringList left;
        for (int round = 0; round < pdfKillCount; ++round) {
            QTemporaryDir output;
            std::unique_ptr<QProcess> process = run(output.path());
            QVERIFY(process->waitForStarted(processTimeoutMs));
            QTest::qWait(int(writing / 4 + QRandomGenerator::global()->bounded(writing * 3 / 4 + 1)));
            killNow(*process);
            for (const QString& name : QDir(output.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                if (!name.endsWith(QLatin1String(".pdf")) && !name.endsWith(QLatin1String(".json")) &&
                    !name.endsWith(QLatin1String(".txt")))
                    left.append(name);
        }
        QCOMPARE(left, QStringList());
    }

    // On a disk that Linux mounts through FUSE (NTFS, a FAT or exFAT stick), where a PDF cannot be
    // written as an unnamed file: a run of the export check killed while it writes its PDFs over
    // those of a run before leaves only hidden temporaries of ours beside them, and the next run
    // into that folder writes every PDF over the ones before once more and clears them.
    void pdfsWrittenOverOnFuseDisks_data() { addFuseDiskRows(); }
    void pdfsWrittenOverOnFuseDisks() {
        QTemporaryDir place;
        MOUNT_FUSE_DISK(disk, place.filePath(QStringLiteral("disk")));
        QTemporaryDir photos;
        writeNoisePhotos(photos.path(), 3);
        const QString output = disk.folder() + QStringLiteral("/pdf");
        const QString result = output + QStringLiteral("/result.txt");
        const auto run = [&] {
            return start(
                {QStringLiteral("--test-photos"), photos.path(), QStringLiteral("--export-test"), output});
        };
        const auto finish = [&](std::unique_ptr<QProcess> process) {
            QVERIFY(process->waitForStarted(processTimeoutMs));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(result), processTimeoutMs * 3);
            killNow(*process);
            QCOMPARE(unfinished(output), QStringList());
            QVERIFY(QFile::remove(result));
        };
        finish(run());

        // Killed while a temporary is being written.
        static const QRegularExpression ours(QStringLiteral(
            "^\\.Vellumo-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.part$"));
        std::unique_ptr<QProcess> killed = run();
        QVERIFY(killed->waitForStarted(processTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(!unfinished(output).isEmpty() || QFileInfo::exists(result),
                                 processTimeoutMs * 3);
        killNow(*killed);
        const QStringList left = unfinished(output);
        QVERIFY2(!left.isEmpty(), "the run was not caught writing");
        QCOMPARE(left.filter(ours), left);

        finish(run());
    }

    // Under a file-size limit a PDF that grows past it is a failed write the program reports
    // (and waits on its alert), never the end of the program.
    void fileSizeLimitEndsNothing() {
        // Photos of noise, which no compression makes much smaller: each photo fits under the
        // limit, so the import copies them, but a PDF of all three does not.
        QTemporaryDir photos;
        qint64 largest = 0;
        for (int i = 0; i < 3; ++i) {
            QImage image(128, 128, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, QRandomGenerator::global()->generate());
            const QString file = photos.filePath(QStringLiteral("%1.png").arg(i + 1));
            QVERIFY(image.save(file, "PNG"));
            largest = std::max(largest, QFileInfo(file).size());
        }
        QTemporaryDir output;
        const rlim_t limit = rlim_t(largest + 4096);
        std::unique_ptr<QProcess> process =
            start({QStringLiteral("--test-photos"), photos.path(), QStringLiteral("--export-test"), output.path()},
                  [limit](QProcess& layvo) { limitFileSize(layvo, limit); });
        QVERIFY(process->waitForStarted(processTimeoutMs));
        // Long enough to import the photos and reach the first PDF many times over.
        if (process->waitForFinished(5000))
            QFAIL(process->exitStatus() == QProcess::CrashExit ? "the program was killed" : "the program ended");
        QVERIFY(!QFileInfo::exists(output.filePath(QStringLiteral("result.txt"))));
        killNow(*process);
    }
};

QTEST_MAIN(KillRecoveryTest)
#include "tst_killrecovery.moc"
