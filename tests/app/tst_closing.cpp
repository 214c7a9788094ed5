/*
 * Drives a Workspace through closing windows, deleting drafts, quitting, and restarting after a
 * simulated crash, then checks which session folders, recovery records and bundles remain on disk.
 * A WorksFixture supplies the support and library folders, the answer each dialog gets (`answer`,
 * `chosen`) and the alerts and messages shown. A crash is imitated by replacing
 * `fixture->workspace` with a fresh Workspace, so the old works vanish without running their close
 * path; the new one's `launch()` then scans the Sessions folder and may offer a restore. Most
 * checks take a `folderSnapshot` before and after an action to prove that nothing was written
 * where it should not be.
 */
#include "worksfixture.h"

#include "core/jsonread.h"
#include "store/fileops.h"
#include "store/manifest.h"
#include "store/projectstore.h"
#include "store/recovery.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>

namespace {

// Where the desktop's Trash put an entry of this name, searched below `home`.
QString trashed(const QString& home, const QString& name) {
    // Hidden lets the walk enter dot folders, where a desktop Trash usually sits below the home
    // folder. The match must be the exact folder name.
    QDirIterator it(home, {name}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Only a hit under a Trash "files" folder counts, so a live session folder of the same
        // name elsewhere below `home` is passed over. With no such hit the empty string comes
        // back, which callers test with isEmpty.
        if (path.contains(QStringLiteral("/Trash/files/")))
            return path;
    }
    return QString();
}

// A copy of a session folder: its record and its images.
bool copyFolder(const QString& from, const QString& to) {
    // QFile::copy does not create parent folders, so the Assets folder is made first so the image
    // copies can land in it.
    if (!QDir().mkpath(to + QStringLiteral("/Assets")))
        return false;
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The relative path keeps each file at the same place under `to`. QFile::copy refuses to
        // overwrite, so any existing file at the target makes the whole copy report false.
        if (!QFile::copy(file, to + QLatin1Char('/') + QDir(from).relativeFilePath(file)))
            return false;
    }
    return true;
}

// Replaces a file's whole content. It is false if the open fails or fewer bytes than
// `bytes.size()` are written; it is used to put back a recovery record's earlier bytes.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A QPointer turns null once the Work object is destroyed. qWaitFor keeps the event loop running
// until then, or gives up after 15000 ms and returns false.
bool closesAndLeaves(const QPointer<Work>& work) {
    return QTest::qWaitFor([&work] { return work.isNull(); }, 15000);
}

} // namespace

// Each slot starts from its own fixture, so folders, answers and recorded alerts never leak from
// one test into the next.
class ClosingTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WorksFixture> fixture;
    // The HOME value from before the test, put back in cleanup.
    QByteArray home;

    // Tests replace `fixture->workspace` to simulate a crash, so a reference taken earlier would
    // point at the dropped one; always go through this accessor.
    Workspace& workspace() { return *fixture->workspace; }

    // Makes a new work with `photos` images and saves it through the save-as path to `bundle`,
    // which the fixture hands out as the chosen file. waitIdle lets the background save finish
    // before the still-open work is returned.
    Work* savedIn(const QString& bundle, int photos) {
        Work* work = workspace().newDocument();
        addPhotos(*work, photos);
        fixture->chosen = {bundle};
        filesOf(*work).saveDocumentAs();
        waitIdle(*work);
        return work;
    }

private slots:
    // The fixture must exist first because HOME is pointed at its support folder, so deletions
    // sent to the Trash stay inside the test's own files.
    void init() {
        fixture = std::make_unique<WorksFixture>();
        // The Trash lies in the home folder; keep it in the test's own.
        home = qgetenv("HOME");
        qputenv("HOME", fixture->support().toUtf8());
    }
    // The fixture is torn down while HOME still points into its folder, and only then is the real
    // value restored.
    void cleanup() {
        fixture.reset();
        qputenv("HOME", home);
    }

    // Each row gives a kind of work and whether its session folder survives the close. Only a
    // changed work whose bundle lies outside the library keeps its folder.
    void closeDecides_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sessionKept");
        QTest::newRow("untouched") << QStringLiteral("untouched") << false;
        QTest::newRow("changed, never saved") << QStringLiteral("new") << false;
        QTest::newRow("changed, bundle in the library") << QStringLiteral("library") << false;
        QTest::newRow("changed, bundle elsewhere") << QStringLiteral("elsewhere") << true;
    }
    // The window is closed with no answer prepared, and the test asserts no question appears. Then
    // per kind: an untouched work leaves nothing; a new one is saved into the library as "Adsız
    // çalışma 1"; a library bundle is written over; a bundle elsewhere is left alone and the
    // record keeps the change.
    void closeDecides() {
        QFETCH(QString, kind);
        QFETCH(bool, sessionKept);
        QTemporaryDir elsewhere;
        Work* work = nullptr;
        QString bundle;
        if (kind == QLatin1String("untouched")) {
            work = workspace().newDocument();
        } else if (kind == QLatin1String("new")) {
            work = workspace().newDocument();
            addPhotos(*work, 2);
            // The name under which the close is expected to save a changed, never-saved work in
            // the library; it is empty for the untouched row, so no bundle is read there.
            bundle = fixture->library() + QStringLiteral("/Adsız çalışma 1.vellumo");
        } else {
            bundle = kind == QLatin1String("library") ? fixture->library() + QStringLiteral("/Kitap.vellumo")
                                                      : elsewhere.path() + QStringLiteral("/Masa.vellumo");
            if (kind == QLatin1String("library"))
                QDir().mkpath(fixture->library());
            work = savedIn(bundle, 1);
            // After this the bundle holds 1 photo and the work 2, so the close has a change to
            // deal with.
            addPhotos(*work, 1);
        }
        // For "untouched" and "new" this snapshots a path that does not exist yet; it is only
        // compared in the "elsewhere" row.
        const auto bundleBefore = folderSnapshot(bundle);
        // Taken now because the Work is destroyed by the close.
        const QString session = work->sessionDirectory();
        const QPointer<Work> closing = work;
        fixture->window(*work)->close();
        QVERIFY(closesAndLeaves(closing));
        QVERIFY(fixture->takeMessages().isEmpty()); // no question is asked
        // True only for the "elsewhere" row, from the data table.
        QCOMPARE(QFileInfo::exists(session), sessionKept);
        if (kind == QLatin1String("elsewhere")) {
            QCOMPARE(folderSnapshot(bundle), bundleBefore); // never written unasked
            const RecoveryRecord record = ProjectStore::readRecovery(session);
            // 1 saved photo plus 1 added gives 2, so the record holds the state after the save,
            // not the bundle's.
            QCOMPARE(record.project.photos.size(), 2); // the newest state
            QCOMPARE(record.projectPath, bundle);
        } else if (!bundle.isEmpty()) {
            // "new" adds 2 photos and "library" saves 1 then adds 1, so in both rows the bundle
            // read after the close holds 2.
            QCOMPARE(ProjectStore::read(bundle).photos.size(), 2);
        }
    }

    // Two closes that must be turned down. A busy work refuses with a message, and a work whose
    // auto-save cannot make the library stays open with an error status. processEvents lets each
    // close event be handled before the window is checked.
    void refusedCloses() {
        Work* work = workspace().newDocument();
        addPhotos(*work, 1);
        work->setBusy(true);
        fixture->window(*work)->close();
        QCoreApplication::processEvents();
        QVERIFY(fixture->window(*work)->isVisible());
        QCOMPARE(
            fixture->takeMessages(),
            QStringList{QStringLiteral("Dosya işlemi sürüyor. Tamamlanınca çalışmayı kapatabilirsiniz.")});
        work->setBusy(false);

        // No library can be made: a plain file stands where it would be.
        QFile blocker(fixture->library());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto before = folderSnapshot(fixture->support());
        fixture->window(*work)->close();
        QCoreApplication::processEvents();
        QVERIFY(fixture->window(*work)->isVisible());
        QCOMPARE(fixture->takeMessages().last(),
                 QStringLiteral("Çalışma korunamadı. Pencere açık bırakıldı."));
        QCOMPARE(fixture->window(*work)->controls().saveStatus->text(),
                 QStringLiteral("Otomatik kayıt hatası"));
        QVERIFY(!work->closed);
        // Only the record itself was brought up to date.
        const QString record =
            QDir(fixture->support())
                .relativeFilePath(work->sessionDirectory() + QStringLiteral("/recovery.json"));
        auto after = folderSnapshot(fixture->support());
        // Exactly one removed entry proves the recovery record exists after the failed close.
        // Snapshot keys are paths relative to the support folder.
        QVERIFY(after.remove(record) == 1);
        // The record is dropped from both sides, so the comparison shows every other file is as it
        // was, whether or not the record existed before.
        auto unchanged = before;
        unchanged.remove(record);
        QCOMPARE(after, unchanged);
    }

    void deleteDraft() {
        Work* work = workspace().newDocument();
        addPhotos(*work, 2);
        const QString session = work->sessionDirectory();
        const QString name = QFileInfo(session).fileName();
        const auto before = folderSnapshot(fixture->support());
        // Cancel by button index 0, the Escape key and the Return key must all leave files and
        // window untouched; Return in particular must not pick "Sil".
        for (const int answer : {0 /* "Vazgeç" */, escapeKey, returnKey}) {
            fixture->answer = answer;
            filesOf(*work).deleteCurrentDraft();
            // The question just shown is the last alert, so each pass checks the dialog raised by
            // its own call.
            const dialogs::Alert question = fixture->alerts.last();
            QCOMPARE(question.message, QStringLiteral("Bu işi silmek istediğine emin misin?"));
            QCOMPARE(question.informativeText,
                     QStringLiteral("“Adsız çalışma 1” açık çalışmalar listesinden çıkarılacak "
                                    "ve Çöp Sepeti’ne taşınacak."));
            QCOMPARE(question.buttons, (QStringList{QStringLiteral("Vazgeç"), QStringLiteral("Sil")}));
            // Nothing below the support folder may change while the deletion is refused.
            QCOMPARE(folderSnapshot(fixture->support()), before);
            QVERIFY(fixture->window(*work)->isVisible());
        }

        // Button index 1 goes ahead with the deletion.
        fixture->answer = 1; // "Sil"
        const QPointer<Work> closing = work;
        filesOf(*work).deleteCurrentDraft();
        QVERIFY(closesAndLeaves(closing));
        QVERIFY(!QFileInfo::exists(session));
        // HOME points at the support folder (see init), so the Trash is searched there by the
        // session folder's name.
        const QString inTrash = trashed(fixture->support(), name);
        QVERIFY(!inTrash.isEmpty());
        // The folder in the Trash holds the newest record.
        QFile record(inTrash + QStringLiteral("/recovery.json"));
        QVERIFY(record.open(QIODevice::ReadOnly));
        // The trashed record holds 2 photos, so the newest state was written before the folder was
        // moved.
        QCOMPARE(RecoveryRecord::decode(record.readAll()).project.photos.size(), 2);

        // A saved work is deleted from the chooser, not here.
        QTemporaryDir elsewhere;
        Work* saved = savedIn(elsewhere.path() + QStringLiteral("/Kayıtlı.vellumo"), 1);
        // Only the informational message for the saved work is checked after this.
        fixture->alerts.clear();
        filesOf(*saved).deleteCurrentDraft();
        QCOMPARE(fixture->takeMessages(),
                 QStringList{QStringLiteral(
                     "Bu iş kaydedilmiş. Silmek için çalışma penceresini kapatıp Kayıtlı işler "
                     "bölümünden Sil’i seç.")});
    }

    // The first finishClosing, with the record kept, closes the work and writes recovery.json. The
    // second, asked to drop the record, must change nothing, so the folder stays. After that,
    // neither documentChanged nor writeRecovery may bring the removed record back.
    void finishClosingActsOnce() {
        Work* work = workspace().newDocument();
        addPhotos(*work, 1);
        filesOf(*work).setKeepsRecovery(true);
        filesOf(*work).finishClosing();
        QVERIFY(work->closed);
        QVERIFY(QFileInfo::exists(work->sessionDirectory() + QStringLiteral("/recovery.json")));
        filesOf(*work).setKeepsRecovery(false);
        filesOf(*work).finishClosing(); // the second call does nothing
        QVERIFY(QFileInfo::exists(work->sessionDirectory()));
        // A closed work writes nothing more.
        QFile::remove(work->sessionDirectory() + QStringLiteral("/recovery.json"));
        work->documentChanged();
        filesOf(*work).writeRecovery();
        // Half a second lets any delayed or background write show up before its absence is
        // checked.
        QTest::qWait(500);
        QVERIFY(!QFileInfo::exists(work->sessionDirectory() + QStringLiteral("/recovery.json")));
    }

    // Leaves three works behind a crash: one with 3 unsaved photos, one whose bundle was removed
    // after saving, and one empty. It also leaves three folders that must not be offered.
    // Restoring must bring back exactly the first two, oldest first, and leave the odd folders
    // byte for byte as they were.
    void restoreAfterACrash() {
        QTemporaryDir elsewhere;
        const QString bundle = elsewhere.path() + QStringLiteral("/Masa.vellumo");
        QList<QUuid> sessions;
        {
            Work* plain = workspace().newDocument();
            addPhotos(*plain, 3);
            filesOf(*plain).flushRecovery();
            Work* saved = savedIn(bundle, 1);
            // The bundle is removed before the second flush, so the restored work must notice it
            // is gone.
            fileops::removeTree(bundle); // the bundle went away meanwhile
            // A short pause before the second flush keeps the two records' times apart for the
            // oldest-first order.
            QTest::qWait(20);
            filesOf(*saved).flushRecovery();
            Work* empty = workspace().newDocument(); // nothing worth offering
            filesOf(*empty).flushRecovery();
            // Only IDs are kept; the Work pointers die with the dropped workspace.
            sessions = {plain->sessionID, saved->sessionID};
        }
        // A crash: the works vanish without closing.
        fixture->workspace = std::make_unique<Workspace>();
        const QString sessionsFolder = fixture->support() + QStringLiteral("/Sessions");
        // Hostile folders are not offered and stay untouched.
        QDir().mkpath(sessionsFolder + QStringLiteral("/not-a-uuid"));
        QFile::copy(sessionsFolder + QLatin1Char('/') + jsonread::uuidText(sessions[0]) +
                        QStringLiteral("/recovery.json"),
                    sessionsFolder + QStringLiteral("/not-a-uuid/recovery.json"));
        // The second has a fresh UUID name and the plain work's record, so the ID inside does not
        // match the folder.
        const QString other = sessionsFolder + QLatin1Char('/') + jsonread::uuidText(QUuid::createUuid());
        QDir().mkpath(other);
        QFile::copy(sessionsFolder + QStringLiteral("/not-a-uuid/recovery.json"),
                    other + QStringLiteral("/recovery.json"));
        // The third has a fresh UUID name and a 3 MiB (3 × 1024 × 1024 = 3,145,728 bytes) record
        // file with no written content.
        const QString huge = sessionsFolder + QLatin1Char('/') + jsonread::uuidText(QUuid::createUuid());
        QDir().mkpath(huge);
        QFile big(huge + QStringLiteral("/recovery.json"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.resize(3 * 1024 * 1024);
        big.close();
        const auto hostile = [&] {
            return QList{folderSnapshot(sessionsFolder + QStringLiteral("/not-a-uuid")),
                         folderSnapshot(other), folderSnapshot(huge)};
        };
        const auto hostileBefore = hostile();

        // Index 0 on the restore question restores.
        fixture->answer = 0; // "Çalışmaları geri yükle"
        workspace().launch();
        QCOMPARE(fixture->alerts.size(), 1);
        // The count in the question is 2: the empty work's record and the three odd folders add
        // nothing.
        QVERIFY(fixture->alerts.first().informativeText.startsWith(QStringLiteral("2 çalışma, ")));
        // Restoring adds no empty work of its own beside the two restored ones.
        QCOMPARE(workspace().documents.size(), 2); // no extra empty work
        for (Work* work : std::as_const(workspace().documents))
            QVERIFY(waitIdle(*work));
        Work* plain = workspace().documents[0];
        Work* saved = workspace().documents[1];
        // The restored works keep their old session IDs, so they go on in their old folders.
        QCOMPARE(plain->sessionID, sessions[0]); // oldest first, in its own folder
        QCOMPARE(saved->sessionID, sessions[1]);
        QCOMPARE(plain->photos.size(), 3);
        QVERIFY(isDirty(*plain)); // never saved
        QCOMPARE(plain->status(), QStringLiteral("Önceki çalışma kurtarıldı."));
        QCOMPARE(saved->projectPath, bundle);
        QCOMPARE(fixture->window(*saved)->windowFilePath(), bundle);
        // The work keeps its bundle path and window file path but counts as changed because the
        // bundle no longer exists.
        QVERIFY(isDirty(*saved)); // its bundle is gone
        QCOMPARE(hostile(), hostileBefore);
        workspace().shutDown();
    }

    // A record found under the session's lower-case name is restored from that folder, and the
    // work goes on there: no second folder, and a close that saves it removes that one.
    void restoreFromALowerCaseFolder() {
        Work* work = workspace().newDocument();
        addPhotos(*work, 2);
        filesOf(*work).flushRecovery();
        const QString upper = work->sessionDirectory();
        // The same parent folder with the folder name in lower case.
        const QString lower =
            QFileInfo(upper).path() + QLatin1Char('/') + QFileInfo(upper).fileName().toLower();
        fixture->workspace = std::make_unique<Workspace>(); // a crash
        // Renamed after the crash, so only the lower-case folder is on disk at launch.
        QVERIFY(QDir().rename(upper, lower));

        fixture->answer = 0; // "Çalışmaları geri yükle"
        workspace().launch();
        QCOMPARE(workspace().documents.size(), 1);
        Work* restored = workspace().documents.first();
        QVERIFY(waitIdle(*restored));
        QCOMPARE(restored->status(), QStringLiteral("Önceki çalışma kurtarıldı."));
        QCOMPARE(restored->photos.size(), 2);
        addPhotos(*restored, 1);
        filesOf(*restored).flushRecovery();
        // The next flush lands in the lower-case folder, and no upper-case folder reappears.
        QCOMPARE(ProjectStore::readRecovery(lower).project.photos.size(), 3);
        QVERIFY(!QFileInfo::exists(upper));

        const QPointer<Work> closing = restored;
        fixture->window(*restored)->close();
        QVERIFY(closesAndLeaves(closing));
        // Closing the changed, never-saved work saves it into the library under the first untitled
        // name with all 3 photos and removes its session folder.
        QCOMPARE(
            ProjectStore::read(fixture->library() + QStringLiteral("/Adsız çalışma 1.vellumo")).photos.size(),
            3);
        QVERIFY(!QFileInfo::exists(lower));
        QVERIFY(!QFileInfo::exists(upper));
    }

    // Two records of one bundle (a crash, the bundle opened again, another crash): the newer
    // keeps the bundle, the older comes back as an unsaved work, and the quit saves both.
    void twoRecordsOfOneBundle() {
        QDir().mkpath(fixture->library());
        const QString bundle = fixture->library() + QStringLiteral("/Kitap.vellumo");
        Work* first = savedIn(bundle, 1);
        // The first session's record holds 2 photos and points at the bundle, which still holds 1.
        addPhotos(*first, 1);
        filesOf(*first).flushRecovery();
        const QUuid older = first->sessionID;
        fixture->workspace = std::make_unique<Workspace>(); // a crash
        Work* second = workspace().newDocument();
        filesOf(*second).loadProject(bundle);
        QVERIFY(waitIdle(*second));
        // The second session opens the 1-photo bundle and adds 2, so its record holds 3.
        addPhotos(*second, 2);
        // The pause gives the second record a later time than the first, so it counts as newer.
        QTest::qWait(20);
        filesOf(*second).flushRecovery();
        fixture->workspace = std::make_unique<Workspace>(); // another

        fixture->answer = 0; // "Çalışmaları geri yükle"
        workspace().launch();
        QCOMPARE(workspace().documents.size(), 2);
        // The older record comes first and is restored without a bundle; the newer one keeps the
        // bundle.
        Work* untitled = workspace().documents[0];
        Work* kept = workspace().documents[1];
        QVERIFY(waitIdle(*untitled) && waitIdle(*kept));
        QCOMPARE(untitled->sessionID, older);
        QCOMPARE(kept->projectPath, bundle);
        QCOMPARE(kept->photos.size(), 3);
        QCOMPARE(untitled->projectPath, std::nullopt);
        QCOMPARE(untitled->documentName, QStringLiteral("Adsız çalışma 1"));
        QCOMPARE(untitled->photos.size(), 2);
        QVERIFY(isDirty(*untitled));
        QCOMPARE(fixture->window(*untitled)->windowFilePath(), QString());
        QCOMPARE(untitled->status(), QStringLiteral("Önceki çalışma adsız olarak kurtarıldı; “Kitap” projesi "
                                                    "daha yeni kaydıyla başka bir çalışmada açık."));
        // The detached record loses its bundle path in a later write, so the check polls until it
        // lands.
        QTRY_VERIFY(!ProjectStore::readRecovery(untitled->sessionDirectory()).projectPath);

        QSignalSpy answers(&workspace(), &Workspace::quitAnswered);
        workspace().askToQuit();
        // The quit answers through the quitAnswered signal once, with true when it goes ahead.
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first().first().toBool(), true);
        // The quit writes the newer work into the bundle (3 photos) and saves the detached one
        // into the library under the first untitled name (2 photos).
        QCOMPARE(ProjectStore::read(bundle).photos.size(), 3);
        QCOMPARE(
            ProjectStore::read(fixture->library() + QStringLiteral("/Adsız çalışma 1.vellumo")).photos.size(),
            2);
    }

    // A record whose bundle was saved after it was written comes back as a work never saved and
    // is saved beside the bundle, never over it; a bundle as the record saw it, or gone, is its
    // own, and so is one that a save put in place with the record's state just before a kill, so
    // that no second copy is made. A bundle gone at the restore and back with another save by the
    // quit is not written over either.
    void recordOlderThanItsBundle_data() {
        QTest::addColumn<QString>("bundleSince");
        // Whether the restored work loses its bundle and comes back untitled.
        QTest::addColumn<bool>("detached");
        // Photos in Kitap.vellumo after the quit: 3 where the later save must be kept, 2 where the
        // record's state is written into it.
        QTest::addColumn<int>("bundlePhotosAfterQuit");
        QTest::addColumn<QString>("beside"); // the bundle the quit saves beside it, if any
        QTest::newRow("saved since") << QStringLiteral("saved") << true << 3
                                     << QStringLiteral("Adsız çalışma 1.vellumo");
        QTest::newRow("as the record saw it") << QStringLiteral("same") << false << 2 << QString();
        QTest::newRow("gone") << QStringLiteral("gone") << false << 2 << QString();
        QTest::newRow("saved as the record holds it")
            << QStringLiteral("saved as held") << false << 2 << QString();
        QTest::newRow("gone, back with another save")
            << QStringLiteral("back") << false << 3 << QStringLiteral("Kitap 2.vellumo");
    }
    // The first session saves Kitap with 1 photo and records 2. Each row then changes the bundle
    // before launch, restores the one record, quits, and checks the library's entries and photo
    // counts.
    void recordOlderThanItsBundle() {
        QFETCH(QString, bundleSince);
        QFETCH(bool, detached);
        QFETCH(int, bundlePhotosAfterQuit);
        QFETCH(QString, beside);
        QDir().mkpath(fixture->library());
        const QString bundle = fixture->library() + QStringLiteral("/Kitap.vellumo");
        const QString aside = fixture->library() + QStringLiteral("/Kenarda.vellumo");
        Work* first = savedIn(bundle, 1);
        addPhotos(*first, 1);
        filesOf(*first).flushRecovery();
        if (bundleSince == QLatin1String("saved as held")) {
            // Killed once the save had put the bundle in place, before its record was written.
            const QString record = first->sessionDirectory() + QStringLiteral("/recovery.json");
            // The record's bytes before the save are kept so they can be put back, as if the
            // process died after the bundle was written but before the record was.
            const QByteArray before = fileContents(record);
            filesOf(*first).saveDocument();
            QVERIFY(waitIdle(*first));
            QCOMPARE(ProjectStore::read(bundle).photos.size(), 2);
            // The workspace is dropped before the old bytes go back, so the record on disk at the
            // restore is the one from before the save.
            fixture->workspace = std::make_unique<Workspace>();
            QVERIFY(writeAll(record, before));
        } else {
            fixture->workspace = std::make_unique<Workspace>(); // a crash
        }
        // A second session opens the bundle, adds 2 photos and saves, so the bundle (3) is newer
        // than the record. It is shut down before a fresh workspace launches.
        if (bundleSince == QLatin1String("saved") || bundleSince == QLatin1String("back")) {
            Work* second = workspace().newDocument();
            filesOf(*second).loadProject(bundle);
            QVERIFY(waitIdle(*second));
            addPhotos(*second, 2);
            filesOf(*second).saveDocument();
            QVERIFY(waitIdle(*second));
            QCOMPARE(ProjectStore::read(bundle).photos.size(), 3);
            workspace().shutDown();
            fixture->workspace = std::make_unique<Workspace>();
            // In the "back" row the bundle is moved aside, so at the restore it looks gone.
            if (bundleSince == QLatin1String("back"))
                QVERIFY(QDir().rename(bundle, aside));
        } else if (bundleSince == QLatin1String("gone")) {
            fileops::removeTree(bundle);
        }

        fixture->answer = 0; // "Çalışmaları geri yükle"
        workspace().launch();
        QCOMPARE(workspace().documents.size(), 1);
        Work* restored = workspace().documents.first();
        QVERIFY(waitIdle(*restored));
        QCOMPARE(restored->photos.size(), 2);
        // Only the "saved as held" row comes back unchanged, because the bundle already matches
        // the record.
        QCOMPARE(isDirty(*restored), bundleSince != QLatin1String("saved as held"));
        QCOMPARE(restored->projectPath, detached ? std::nullopt : std::optional<QString>(bundle));
        QCOMPARE(restored->documentName,
                 detached ? QStringLiteral("Adsız çalışma 1") : QStringLiteral("Kitap"));
        QCOMPARE(restored->status(),
                 detached
                     ? QStringLiteral("Önceki çalışma adsız olarak kurtarıldı; “Kitap” projesi bu kayıttan "
                                      "sonra kaydedilmiş.")
                     : QStringLiteral("Önceki çalışma kurtarıldı."));
        if (detached)
            QTRY_VERIFY(!ProjectStore::readRecovery(restored->sessionDirectory()).projectPath);
        // The bundle returns with its 3 photos before the quit, which must then save beside it as
        // "Kitap 2" and not write over it.
        if (bundleSince == QLatin1String("back"))
            QVERIFY(QDir().rename(aside, bundle)); // the later save comes back before the quit

        QSignalSpy answers(&workspace(), &Workspace::quitAnswered);
        workspace().askToQuit();
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first().first().toBool(), true);
        QCOMPARE(ProjectStore::read(bundle).photos.size(), bundlePhotosAfterQuit);
        // The library must hold exactly Kitap.vellumo plus any bundle saved beside it. In the
        // "back" row the Kenarda entry was renamed back, so it is not listed.
        QStringList expected{QStringLiteral("Kitap.vellumo")};
        if (!beside.isEmpty()) {
            expected.append(beside);
            QCOMPARE(ProjectStore::read(fixture->library() + u'/' + beside).photos.size(), 2);
        }
        expected.sort();
        QCOMPARE(QDir(fixture->library()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 expected);
    }

    // The folders of one session under its upper- and lower-case name: only the newer record
    // comes back, in its own folder, and the other is left as it is.
    void oneSessionInTwoFolders_data() {
        QTest::addColumn<bool>("lowerNewer");
        QTest::newRow("upper-case newer") << false;
        QTest::newRow("lower-case newer") << true;
    }
    // Builds one session in two folders whose names differ only in case. The copy holds the older
    // 1-photo record and the upper-case folder the newer 2-photo one; the row may swap them.
    // Exactly one work must come back, from the newer folder, with the other folder unchanged.
    void oneSessionInTwoFolders() {
        QFETCH(bool, lowerNewer);
        Work* work = workspace().newDocument();
        addPhotos(*work, 1);
        filesOf(*work).flushRecovery();
        const QString upper = work->sessionDirectory();
        const QString lower =
            QFileInfo(upper).path() + QLatin1Char('/') + QFileInfo(upper).fileName().toLower();
        // copyFolder writes into a folder that does not exist yet, so no existing file blocks the
        // copy.
        QVERIFY(copyFolder(upper, lower)); // the older record
        // The pause gives the next flush a later record time than the copy.
        QTest::qWait(20);
        addPhotos(*work, 1);
        filesOf(*work).flushRecovery();                     // the newer
        fixture->workspace = std::make_unique<Workspace>(); // a crash
        if (lowerNewer) {
            // Three renames through a temporary name swap the two folders, so the lower-case one
            // holds the newer record.
            const QString aside = upper + QStringLiteral("-aside");
            QVERIFY(QDir().rename(upper, aside) && QDir().rename(lower, upper) &&
                    QDir().rename(aside, lower));
        }
        const QString newer = lowerNewer ? lower : upper;
        const QString olderFolder = lowerNewer ? upper : lower;
        const auto olderBefore = folderSnapshot(olderFolder);

        fixture->answer = 0; // "Çalışmaları geri yükle"
        workspace().launch();
        // The restore question counts one work, not one for each folder.
        QVERIFY(fixture->alerts.first().informativeText.startsWith(QStringLiteral("1 çalışma, ")));
        QCOMPARE(workspace().documents.size(), 1);
        Work* restored = workspace().documents.first();
        QVERIFY(waitIdle(*restored));
        QCOMPARE(restored->photos.size(), 2);
        QCOMPARE(restored->sessionDirectory(), newer);
        QCOMPARE(folderSnapshot(olderFolder), olderBefore);
        workspace().shutDown();
    }

    // A start that holds the lock removes the session folders that works killed before their first
    // record left; a folder with any record, a link, another name or a running work's folder stays.
    void unrecordedSessionsGoAtStart() {
        // Builds session folders of several kinds: two UUID-named ones in upper and lower case
        // with only an image (expected to go), and one with an unreadable record. It also makes a
        // non-UUID folder, a link to a folder outside, and the folder of a work running in a
        // second Workspace; these, like the unreadable one, must stay.
        const QString sessions = fixture->support() + QStringLiteral("/Sessions");
        const auto folderOf = [&sessions](const QString& name) -> QString {
            return sessions + QLatin1Char('/') + name;
        };
        const auto image = [](const QString& folder) {
            QDir().mkpath(folder + QStringLiteral("/Assets"));
            QFile file(folder + QStringLiteral("/Assets/a.image"));
            return file.open(QIODevice::WriteOnly) && file.write("pasted") == 6;
        };
        const QString upper = folderOf(jsonread::uuidText(QUuid::createUuid()));
        const QString lower = folderOf(jsonread::uuidText(QUuid::createUuid()).toLower());
        QVERIFY(image(upper) && image(lower));
        const QString unreadable = folderOf(jsonread::uuidText(QUuid::createUuid()));
        QVERIFY(image(unreadable));
        QFile record(unreadable + QStringLiteral("/recovery.json"));
        // A one-byte record "{" is not valid JSON, yet its folder still counts as one with a
        // record.
        QVERIFY(record.open(QIODevice::WriteOnly) && record.write("{") == 1);
        record.close();
        const QString other = folderOf(QStringLiteral("notes"));
        QVERIFY(image(other));
        QTemporaryDir outside;
        QVERIFY(image(outside.path()));
        const QString link = folderOf(jsonread::uuidText(QUuid::createUuid()));
        QVERIFY(QFile::link(outside.path(), link));
        // A second Workspace in this process owns a session folder with no record yet.
        Workspace running; // a work of this process that has no record yet
        const QString held = running.newDocument()->sessionDirectory();
        QVERIFY(QFileInfo::exists(held));
        const auto keptBefore = folderSnapshot(sessions);

        workspace().launch();
        // The removal happens off the main thread, so the check polls.
        QTRY_VERIFY(!QFileInfo::exists(upper) && !QFileInfo::exists(lower));
        auto kept = folderSnapshot(sessions);
        // No restore question is asked, as no record here is offered.
        QVERIFY(fixture->alerts.isEmpty());
        // The launch makes its own empty work, whose folder entries are taken out before the
        // comparison.
        for (const QString& key : kept.keys()) {
            if (key.startsWith(jsonread::uuidText(workspace().documents.first()->sessionID)))
                kept.remove(key);
        }
        auto expected = keptBefore;
        // The expected state is the earlier snapshot without the two image-only folders.
        for (const QString& key : keptBefore.keys()) {
            if (key.startsWith(QFileInfo(upper).fileName()) || key.startsWith(QFileInfo(lower).fileName()))
                expected.remove(key);
        }
        QCOMPARE(kept, expected);
        QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("Assets/a.image"))));
        // The link itself is kept, and so is the file in the folder it points to.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(held));
        workspace().shutDown();
        running.shutDown();
    }

    // A "Sessions" folder that is a link leads to somebody else's folder: the start removes
    // nothing there, whatever in it looks like a session folder without a record.
    void linkedSessionsFolderIsNotSwept() {
        // The Sessions folder is made a link to a temporary folder holding a UUID-named folder
        // with only an image, which would be removed if it lay in a real Sessions folder.
        QTemporaryDir elsewhere;
        const QString theirs =
            elsewhere.filePath(jsonread::uuidText(QUuid::createUuid()) + QStringLiteral("/Assets/a.image"));
        QVERIFY(QDir().mkpath(QFileInfo(theirs).path()));
        QFile file(theirs);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("theirs") == 6);
        file.close();
        // QFile::link fails if the target name exists, so this also shows Sessions did not exist
        // yet.
        QVERIFY(QFile::link(elsewhere.path(), fixture->support() + QStringLiteral("/Sessions")));

        workspace().launch();
        // Waiting on the global thread pool lets any sweep finish before the file is checked.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000)); // the removal runs on a worker
        QCOMPARE(fileContents(theirs), QByteArray("theirs"));
        workspace().shutDown();
    }

    // Answering the restore question with index 1 keeps every record for a later start. The launch
    // opens a single empty work, and the Sessions folder differs only by that new work's folder.
    void laterKeepsEverything() {
        Work* work = workspace().newDocument();
        addPhotos(*work, 1);
        filesOf(*work).flushRecovery();
        fixture->workspace = std::make_unique<Workspace>();
        const auto before = folderSnapshot(fixture->support() + QStringLiteral("/Sessions"));
        fixture->answer = 1; // "Daha sonra"
        workspace().launch();
        QCOMPARE(workspace().documents.size(), 1); // one empty work
        QVERIFY(workspace().documents.first()->photos.isEmpty());
        auto after = folderSnapshot(fixture->support() + QStringLiteral("/Sessions"));
        for (const QString& key : after.keys()) {
            if (key.startsWith(jsonread::uuidText(workspace().documents.first()->sessionID)))
                after.remove(key);
        }
        QCOMPARE(after, before);
        workspace().shutDown();
    }

    // Removing one photo's image file after the flush makes the restore fail. The restored work
    // must then close itself, report the failure, and leave its session folder exactly as before,
    // so the next start can try again.
    void failedRestoreKeepsTheFolder() {
        Work* work = workspace().newDocument();
        addPhotos(*work, 2);
        filesOf(*work).flushRecovery();
        QFile::remove(work->photos.last().file);
        const QString session = work->sessionDirectory();
        fixture->workspace = std::make_unique<Workspace>();
        fixture->answer = 0;
        const RecoveryRecord record = ProjectStore::readRecovery(session);
        const auto before = folderSnapshot(session);
        // The new work is given the record's session, so it uses the same folder the check
        // watches.
        Work* restored = workspace().newDocument(record.session);
        const QPointer<Work> closing = restored;
        filesOf(*restored).restoreRecovery(record);
        QVERIFY(closesAndLeaves(closing));
        QVERIFY(fixture->takeMessages().last().startsWith(
            QStringLiteral("Kurtarma açılamadı; kayıt dosyaları korunuyor.\n")));
        QCOMPARE(folderSnapshot(session), before); // left exactly as it was for the next start
    }

    // Opens four works: one busy, one untouched, one new with a photo, and one saved outside the
    // library then changed. It quits twice, first with the busy work holding things up, then
    // without it.
    void quitWithSeveralWorks() {
        QTemporaryDir elsewhere;
        Work* busy = workspace().newDocument();
        Work* untouched = workspace().newDocument();
        Work* fresh = workspace().newDocument();
        addPhotos(*fresh, 1);
        Work* outside = savedIn(elsewhere.path() + QStringLiteral("/Dış.vellumo"), 1);
        addPhotos(*outside, 1);
        busy->setBusy(true);
        QSignalSpy answers(&workspace(), &Workspace::quitAnswered);

        // A busy work stops the quit.
        QCOMPARE(workspace().askToQuit(), Workspace::QuitReply::Later);
        QCOMPARE(workspace().askToQuit(), Workspace::QuitReply::Cancel);
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.takeFirst().first().toBool(), false);
        QVERIFY(!workspace().terminating);
        QCOMPARE(
            fixture->takeMessages(),
            QStringList{QStringLiteral("Dosya işlemi sürüyor. Tamamlanınca çalışmayı kapatabilirsiniz.")});
        // A refused quit closes none of the works.
        QVERIFY(!fresh->closed && fixture->window(*fresh)->isVisible());

        // Without it the quit goes through: folders of unchanged works go, kept records stay.
        busy->setBusy(false);
        // Taken now because the works are destroyed once the quit goes through.
        const QStringList sessions = {untouched->sessionDirectory(), fresh->sessionDirectory(),
                                      outside->sessionDirectory()};
        QCOMPARE(workspace().askToQuit(), Workspace::QuitReply::Later);
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.takeFirst().first().toBool(), true);
        // The untouched and the new work's folders go, the latter after its save into the library.
        QVERIFY(!QFileInfo::exists(sessions[0]));
        QVERIFY(!QFileInfo::exists(sessions[1]));
        // The outside work keeps its record (1 saved plus 1 added) while its bundle is not
        // written.
        QCOMPARE(ProjectStore::readRecovery(sessions[2]).project.photos.size(), 2);
        // The new photo work was the third new work made in this workspace, and it is saved under
        // the third untitled name.
        QCOMPARE(
            ProjectStore::read(fixture->library() + QStringLiteral("/Adsız çalışma 3.vellumo")).photos.size(),
            1);
        QVERIFY(outside->closed && fresh->closed);
    }
};

// QTEST_MAIN provides main, and the moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(ClosingTest)
#include "tst_closing.moc"
