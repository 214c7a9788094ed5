/*
 * Drives the updater's install path end to end against real temporary folders. Each test builds an
 * archive, either with ZipArchive or with UpdateFolders::zippedApplication, and passes it with a
 * SHA-256 digest to applyZip or AutoUpdater::verifyAndApplyZip. It then inspects the update
 * folders in tmp, the installed bundle at app and a folder outside both. UpdateFolders holds the
 * state each test shares: root, tmp, app with a 1.0 bundle, and a running standIn process that the
 * installer script waits for before swapping bundles and relaunching. SmallDisk mounts a tiny file
 * system over the install folder for the cross-device, full and read-only cases, and those cases
 * are skipped when it cannot mount.
 */
#include "updatefolders.h"
#include "ziparchive.h"
#include "smalldisk.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTest>
#include <QThreadPool>
#include <QUuid>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

// These are the exact messages the updater is expected to raise. refusedArchivesChangeNothing
// compares them character for character, so any change to the updater's wording must be made here
// too.
const QString digestFailed = QStringLiteral("İndirilen güncelleme dosyasının SHA-256 doğrulaması başarısız oldu.");
const QString unpackFailed = QStringLiteral("Güncelleme paketi açılamadı.");
const QString noBundle = QStringLiteral("Güncelleme paketinde .app uygulaması bulunamadı.");

// Every file under `root` whose name starts with "escape", outside any "extracted" folder.
QStringList escapedFiles(const QString& root) {
    QStringList found;
    // Hidden and System are set so that dot-files and links are visited as well. Without
    // FollowSymlinks the walk does not descend through links to folders, so each file is reported
    // where it really lies.
    QDirIterator walk(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        // An escape file inside an extracted folder stayed in the unpack area; anywhere else under
        // root it means an entry was written out of it. For example,
        // <update>/extracted/escape-parent.txt is ignored, while <update>/escape-parent.txt is
        // reported.
        if (walk.fileName().startsWith(QLatin1String("escape")) && !path.contains(QLatin1String("/extracted/")))
            found.append(path);
    }
    return found;
}

QStringList entriesOf(const QString& folder) {
    // Lists the direct entries only, sorted by name, with hidden entries and links included and .
    // and .. left out. Tests compare this to exact lists, so a stray .new, .bak or archive makes
    // the comparison fail.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class InstallationTest : public QObject {
    Q_OBJECT

private slots:
    // Each row names a kind of archive that must be refused, together with its expected message,
    // and the kind selects a branch in the test body. unpackFailed rows add entries that reach
    // outside the unpack folder. noBundle rows unpack but lack a real .app folder at the top whose
    // program is an executable, non-link file.
    void refusedArchivesChangeNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("digest-differs") << QStringLiteral("digest-differs") << digestFailed;
        QTest::newRow("digest-with-line-feed") << QStringLiteral("digest-line-feed") << digestFailed;
        QTest::newRow("error-page") << QStringLiteral("not-a-zip") << unpackFailed;
        QTest::newRow("bundle-one-folder-down") << QStringLiteral("nested") << noBundle;
        QTest::newRow("parent-entry") << QStringLiteral("parent") << unpackFailed;
        QTest::newRow("absolute-entry") << QStringLiteral("absolute") << unpackFailed;
        QTest::newRow("link-out-inside-bundle") << QStringLiteral("link-out") << unpackFailed;
        QTest::newRow("bundle-is-a-link-out") << QStringLiteral("bundle-link") << unpackFailed;
        QTest::newRow("write-through-link") << QStringLiteral("through-link") << unpackFailed;
        QTest::newRow("links-leaving-together") << QStringLiteral("chained-links") << unpackFailed;
        QTest::newRow("link-out-of-the-bundle") << QStringLiteral("leaves-bundle") << unpackFailed;
        QTest::newRow("bundle-is-a-file") << QStringLiteral("bundle-file") << noBundle;
        QTest::newRow("bundle-is-a-link-inside") << QStringLiteral("bundle-link-inside") << noBundle;
        QTest::newRow("no-program") << QStringLiteral("no-program") << noBundle;
        QTest::newRow("program-not-executable") << QStringLiteral("not-executable") << noBundle;
        QTest::newRow("program-is-a-link") << QStringLiteral("program-link") << noBundle;
    }
    void refusedArchivesChangeNothing() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        UpdateFolders folders;
        // This is a folder under root that lies outside tmp and the install folder. Absolute
        // entries and links aim at it, and the final isEmpty check requires that nothing was
        // written there.
        const QByteArray outside = QFile::encodeName(folders.root.filePath(QStringLiteral("outside")));
        QDir().mkpath(QString::fromUtf8(outside));
        // Most kinds start from a valid bundle with an executable program and add one offending
        // entry, so that entry alone causes the refusal. Kinds whose bundle itself must be
        // malformed reset zip to an empty ZipArchive first.
        ZipArchive zip;
        zip.addProgram("Vellumo.app/bin/Layvo", "#!/bin/sh\n");
        QByteArray archive;
        QString digest;
        if (kind == QLatin1String("digest-differs") || kind == QLatin1String("digest-line-feed")) {
            archive = folders.zippedApplication(QStringLiteral("2.0"));
            // digest-differs hashes the archive plus "x", which gives a well-formed but wrong
            // digest. digest-line-feed is the correct digest followed by '\n', so a trailing
            // newline must not be trimmed before the comparison.
            digest = kind == QLatin1String("digest-differs") ? sha256Of(archive + "x") : sha256Of(archive) + u'\n';
        } else if (kind == QLatin1String("not-a-zip")) {
            // These bytes are not a zip at all, and their digest is computed to match below, so
            // the failure has to come from unpacking.
            archive = "<html><body>404 Not Found</body></html>";
        } else if (kind == QLatin1String("nested")) {
            // The bundle sits one level down, under release/, and the unpacker must not find it
            // there.
            archive = folders.zippedApplication(QStringLiteral("2.0"), QStringLiteral("release/"));
        } else {
            // For chained-links, extra/up resolves to the archive top and extra/out resolves as
            // extra/up/.. to the parent of the archive top. leaves-bundle stays inside the archive
            // but leaves the .app folder. bundle-link-inside expects noBundle even though the link
            // target holds a valid program.
            if (kind == QLatin1String("parent"))
                zip.addFile("../escape-parent.txt", "x");
            else if (kind == QLatin1String("absolute"))
                zip.addFile(outside + "/escape-absolute.txt", "x");
            else if (kind == QLatin1String("link-out"))
                zip.addLink("Vellumo.app/share/extension", "../../../../outside");
            else if (kind == QLatin1String("bundle-link"))
                zip = ZipArchive(), zip.addLink("Vellumo.app", outside);
            else if (kind == QLatin1String("through-link"))
                zip.addLink("evil", outside), zip.addFile("evil/escape-link.txt", "x");
            else if (kind == QLatin1String("chained-links")) // each alone stays in the archive
                zip.addLink("extra/up", ".."), zip.addLink("extra/out", "up/..");
            else if (kind == QLatin1String("leaves-bundle"))
                zip.addFile("other/x", "x"), zip.addLink("Vellumo.app/share/other", "../../other");
            else if (kind == QLatin1String("bundle-file"))
                zip = ZipArchive(), zip.addFile("Vellumo.app", "#!/bin/sh\n");
            else if (kind == QLatin1String("bundle-link-inside"))
                zip = ZipArchive(), zip.addProgram("real/bin/Layvo", "#!/bin/sh\n"), zip.addLink("Vellumo.app", "real");
            else if (kind == QLatin1String("no-program"))
                zip = ZipArchive(), zip.addFile("Vellumo.app/share/info.json", "{}");
            else if (kind == QLatin1String("not-executable"))
                zip = ZipArchive(), zip.addFile("Vellumo.app/bin/Layvo", "#!/bin/sh\n");
            else if (kind == QLatin1String("program-link"))
                zip = ZipArchive(), zip.addProgram("Vellumo.app/bin/real", "#!/bin/sh\n"),
                zip.addLink("Vellumo.app/bin/Layvo", "real");
            // Only the entry-building kinds serialize zip; the earlier branches set archive
            // directly.
            archive = zip.bytes();
        }
        // By default the digest is the archive's true hash, so every row except the two digest
        // rows passes verification and reaches unpacking.
        if (digest.isEmpty())
            digest = sha256Of(archive);

        QCOMPARE(errorOf([&] { applyZip(archive, digest); }), message);
        QCOMPARE(folders.updateFolders(), QStringList()); // a failed attempt leaves nothing behind
        // No escape file may exist anywhere under root outside an extracted folder.
        QCOMPARE(escapedFiles(folders.root.path()), QStringList());
        QVERIFY(QDir(QString::fromUtf8(outside)).isEmpty());
        // The old bundle must still report 1.0, and no .bak copy of it may be left beside it.
        QCOMPARE(folders.installedVersion(), QStringLiteral("1.0"));
        QVERIFY(!QFile::exists(folders.app + QStringLiteral(".bak")));
    }

    // The same install runs twice: once inside one file system, and once with the install folder
    // on its own mount, so the unpacked bundle has to cross file systems to reach it.
    void installsOnceTheRunningProgramHasEnded_data() {
        QTest::addColumn<bool>("otherFileSystem");
        QTest::newRow("same-file-system") << false;
        QTest::newRow("other-file-system") << true;
    }
    void installsOnceTheRunningProgramHasEnded() {
        QFETCH(bool, otherFileSystem);
        UpdateFolders folders;
        std::optional<SmallDisk> mount;
        if (otherFileSystem) {
            // 16 << 20 is 16 MiB, enough to hold both the old and the new bundle.
            mount.emplace(QFileInfo(folders.app).absolutePath(), 16 << 20);
            if (!mount->mounted())
                QSKIP("needs root to mount a file system");
            // The mount covers what was in the folder, so a 1.0 bundle is written again onto the
            // new file system.
            UpdateFolders::makeApplicationFolder(folders.app, QStringLiteral("1.0"));
        }
        const QByteArray archive = folders.zippedApplication(QStringLiteral("2.0"));
        // The digest is upper-cased here, so hex digests must be compared without regard to case.
        applyZip(archive, sha256Of(archive).toUpper()); // either case
        QCOMPARE(folders.updateFolders().size(), 1);
        const QString update = folders.tmp + u'/' + folders.updateFolders().first();
        // The archive and what it unpacked are gone; the script waits there for its turn.
        QCOMPARE(entriesOf(update), QStringList({QStringLiteral("apply-update.sh")}));
        QCOMPARE(UpdateFolders::read(update + QStringLiteral("/apply-update.sh")), installerScript());
        // The 0x7777 mask keeps the owner, user, group and other bits. Comparing against owner and
        // user bits alone requires mode 0700, with nothing for group or other.
        QCOMPARE(QFile::permissions(update + QStringLiteral("/apply-update.sh")) & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                     QFile::ExeUser);

        // The new folder already lies beside the old one; the script waits for the running
        // program before it touches anything.
        QTest::qWait(700);
        // After the 700 ms wait the old bundle must still be 1.0, showing the script has not acted
        // while standIn runs, while the new bundle already sits beside it as .new with an
        // executable program.
        QCOMPARE(folders.installedVersion(), QStringLiteral("1.0"));
        QVERIFY(QFileInfo(folders.app + QStringLiteral(".new/bin/Layvo")).isExecutable());

        // Ending standIn lets the waiting script swap the bundles and relaunch; the relaunched
        // marker must appear within 10 s.
        folders.standIn.kill();
        folders.standIn.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders.app + QStringLiteral("/relaunched")), 10000);
        QCOMPARE(folders.installedVersion(), QStringLiteral("2.0"));
        // Only the bundle is left in the install folder, with no .new, .bak or other leftover.
        QCOMPARE(entriesOf(QFileInfo(folders.app).absolutePath()), QStringList({QStringLiteral("Vellumo.app")}));
    }

    // The new folder cannot be put beside the old one: the attempt fails while the program
    // still runs, and nothing is left to install afterwards.
    void unchangeableDestinationKeepsTheProgram_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // The reasons are the C library's texts for ENOSPC, EROFS and EACCES, so the system error
        // must be passed on unchanged.
        QTest::newRow("file-system-full") << QStringLiteral("full") << QStringLiteral("No space left on device");
        QTest::newRow("read-only-file-system") << QStringLiteral("read-only") << QStringLiteral("Read-only file system");
        QTest::newRow("folder-not-writable") << QStringLiteral("not-writable") << QStringLiteral("Permission denied");
    }
    void unchangeableDestinationKeepsTheProgram() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        UpdateFolders folders;
        const QString install = QFileInfo(folders.app).absolutePath();
        std::optional<SmallDisk> mount;
        if (kind == QLatin1String("not-writable")) {
            // Permission bits do not stop root, so this row cannot be produced as root.
            if (::geteuid() == 0)
                QSKIP("root writes into any folder");
            // With only owner read and execute, the folder can be listed but nothing can be
            // created in it, so no .new folder can be placed there.
            QVERIFY(QFile::setPermissions(install, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            // The mount is 1 << 20, or 1 MiB, half the size of the 2 MiB data file added below, so
            // copying the bundle runs out of space.
            mount.emplace(install, 1 << 20);
            if (!mount->mounted())
                QSKIP("needs root to mount a file system");
            UpdateFolders::makeApplicationFolder(folders.app, QStringLiteral("1.0"));
            if (kind == QLatin1String("read-only"))
                QVERIFY(mount->makeReadOnly());
        }
        ZipArchive zip;
        zip.addProgram("Vellumo.app/bin/Layvo", "#!/bin/sh\n");
        // 2 * 1048576 bytes is 2 MiB of 'x', twice the size of the mount.
        zip.addFile("Vellumo.app/share/data", QByteArray(2 * 1048576, 'x'));
        const QByteArray archive = zip.bytes();
        const QString error = errorOf([&] { applyZip(archive, sha256Of(archive)); });
        // Write permission is restored before the QCOMPAREs, because a failed comparison returns
        // from the slot and the folder must still be writable for removal.
        QFile::setPermissions(install, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(error, reason);
        QCOMPARE(folders.updateFolders(), QStringList());
        // No partial .new folder is left beside the bundle.
        QCOMPARE(entriesOf(install), QStringList({QStringLiteral("Vellumo.app")}));

        folders.standIn.kill();
        folders.standIn.waitForFinished();
        QTest::qWait(700); // no installer is waiting for it
        // With standIn gone and no script waiting, version 1.0 stays and nothing is relaunched.
        QCOMPARE(folders.installedVersion(), QStringLiteral("1.0"));
        QVERIFY(!QFile::exists(folders.app + QStringLiteral("/relaunched")));
    }

    // An attempt asked to stop (the program quits) ends as a failure and takes its update folder
    // with it, whether it had begun or not; nothing is placed beside the program.
    void stoppedAttemptLeavesNothing() {
        UpdateFolders folders;
        const QByteArray archive = folders.zippedApplication(QStringLiteral("2.0"));
        // The archive passes through ArchiveWriter as a download would, and finish() hands the
        // result to verifyAndApplyZip.
        ArchiveWriter writer;
        writer.append(archive);
        // stop is already true when the call starts, so this is the case of an attempt that has
        // not begun. The expected error is the C library's text for ECANCELED.
        const std::atomic_bool stop{true};
        QCOMPARE(errorOf([&] { AutoUpdater::verifyAndApplyZip(writer.finish(), sha256Of(archive), &stop); }),
                 QString::fromLocal8Bit(std::strerror(ECANCELED)));
        QCOMPARE(folders.updateFolders(), QStringList());
        QCOMPARE(entriesOf(QFileInfo(folders.app).absolutePath()),
                 QStringList({QStringLiteral("Vellumo.app")}));
    }

    // What attempts killed in earlier runs left goes at the next start; an attempt still running,
    // an installer's script, a link or a name not of this program stays, and nothing outside is
    // touched.
    void leftoverFoldersGoAtTheNextStart() {
        UpdateFolders folders;
        // named maps a folder name to its path inside tmp.
        const auto named = [&folders](const QString& name) -> QString { return folders.tmp + u'/' + name; };
        // fresh builds a name in the updater's form: the update-folder prefix followed by an
        // upper-case UUID without braces.
        const auto fresh = []() -> QString {
            return QStringLiteral("VellumoUpdate-") +
                   QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        };
        const QString outside = folders.root.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        UpdateFolders::write(outside + QStringLiteral("/keep"), "x");

        // Removing this folder must delete the link out, not what it points to; the later check
        // that outside still holds only keep confirms this.
        const QString left = fresh(); // killed while unpacking, with a link out among its files
        QVERIFY(QDir().mkpath(named(left) + QStringLiteral("/extracted/Vellumo.app/bin")));
        UpdateFolders::write(named(left) + QStringLiteral("/update.zip"), "zip");
        UpdateFolders::write(named(left) + QStringLiteral("/extracted/Vellumo.app/bin/Layvo"), "x");
        QVERIFY(QFile::link(outside, named(left) + QStringLiteral("/extracted/out")));
        // A folder holding only apply-update.sh belongs to a waiting installer, so it must survive
        // with its script.
        const QString installer = fresh();
        QVERIFY(QDir().mkpath(named(installer)));
        UpdateFolders::write(named(installer) + QStringLiteral("/apply-update.sh"), installerScript());
        // This entry is update-named but is itself a link to outside. It must stay, and still
        // point at outside.
        const QString link = fresh();
        QVERIFY(QFile::link(outside, named(link)));
        // toLower also lowers the prefix, so replace restores it and leaves only the UUID in lower
        // case. This folder is kept, so only the upper-case form counts as a leftover.
        const QString lowerCase =
            fresh().toLower().replace(QStringLiteral("vellumoupdate-"), QStringLiteral("VellumoUpdate-"));
        const QString other = QStringLiteral("VellumoUpdate-notes");
        for (const QString& kept : {lowerCase, other}) {
            QVERIFY(QDir().mkpath(named(kept)));
            UpdateFolders::write(named(kept) + QStringLiteral("/update.zip"), "zip");
        }
        ArchiveWriter running; // a download of this run, its folder held
        running.append("partial");
        // This snapshot includes running's folder and every planted entry. The expected result is
        // the snapshot minus left alone.
        const QStringList runningBefore = folders.updateFolders();

        AutoUpdater::removeLeftoverFolders();
        // Waits for any removal work that removeLeftoverFolders queued on the global pool before
        // the results are checked.
        QThreadPool::globalInstance()->waitForDone();
        QStringList expected = runningBefore;
        expected.removeOne(left);
        QCOMPARE(folders.updateFolders(), expected);
        QCOMPARE(QFileInfo(named(link)).symLinkTarget(), outside);
        QCOMPARE(entriesOf(outside), QStringList({QStringLiteral("keep")}));
        QCOMPARE(entriesOf(named(installer)), QStringList({QStringLiteral("apply-update.sh")}));
    }

    // missing never creates the source, so the move fails at once. In full, the 2 MiB data file
    // cannot fit on the 1 MiB mount.
    void failedSwapStartsTheOldProgramAgain_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("new-folder-missing") << QStringLiteral("missing");
        QTest::newRow("file-system-full") << QStringLiteral("full"); // mv copies, and stops half-way
    }
    void failedSwapStartsTheOldProgramAgain() {
        QFETCH(QString, kind);
        UpdateFolders folders;
        const QString install = QFileInfo(folders.app).absolutePath();
        // The new bundle is put under root, off the mount, so in the full case moving it into the
        // install folder has to copy it.
        const QString source = folders.root.filePath(QStringLiteral("new/Vellumo.app"));
        std::optional<SmallDisk> mount;
        if (kind == QLatin1String("full")) {
            mount.emplace(install, 1 << 20);
            if (!mount->mounted())
                QSKIP("needs root to mount a file system");
            UpdateFolders::makeApplicationFolder(folders.app, QStringLiteral("1.0"));
            UpdateFolders::makeApplicationFolder(source, QStringLiteral("2.0"));
            UpdateFolders::write(source + QStringLiteral("/share/data"), QByteArray(2 * 1048576, 'x'));
        }
        const QString script = folders.root.filePath(QStringLiteral("apply-update.sh"));
        UpdateFolders::write(script, installerScript());
        // The pid is read before kill, so the script receives a program that has already ended and
        // goes ahead without waiting.
        const qint64 ended = folders.standIn.processId();
        folders.standIn.kill();
        folders.standIn.waitForFinished();
        QProcess installer;
        // The script takes, in order, the pid to wait for, the new bundle and the bundle it
        // replaces.
        installer.start(QStringLiteral("/bin/sh"), {script, QString::number(ended), source, folders.app});
        QVERIFY(installer.waitForFinished(10000));
        // Exit code 1 marks a failed swap. The checks that follow require the 1.0 bundle to be
        // back, no piece of the new bundle in it, the source removed, and the old program
        // relaunched.
        QCOMPARE(installer.exitCode(), 1);
        QCOMPARE(folders.installedVersion(), QStringLiteral("1.0"));
        QCOMPARE(entriesOf(install), QStringList({QStringLiteral("Vellumo.app")}));
        QVERIFY(!QFile::exists(folders.app + QStringLiteral("/Vellumo.app.bak")));
        QVERIFY(!QFile::exists(folders.app + QStringLiteral("/share/data"))); // nothing of the new one
        QVERIFY(!QFile::exists(source));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders.app + QStringLiteral("/relaunched")), 10000);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(InstallationTest)
#include "tst_installation.moc"
