/*
 * Drives the app's saving paths end to end through a WorksFixture, with a fresh fixture made in
 * init and dropped in cleanup around every test slot. Each test creates works on the fixture's
 * workspace and starts saves through filesOf(...), menu commands or window actions. It then checks
 * the bundle on disk, the recovery record in the session directory, the dirty flag, status texts
 * and the messages the fixture collected. Saves finish asynchronously, so results are read only
 * after waitIdle, and the fixture's typed, answer and chosen fields answer the name question,
 * alerts and file panel in advance. Folder snapshots prove that a refused or failed save wrote
 * nothing, and SmallDisk or FuseDisk mounts stand up full or FUSE-mounted disks.
 */
#include "fusedisk.h"
#include "smalldisk.h"
#include "worksfixture.h"

#include "core/error.h"
#include "core/filewrite.h"
#include "store/fileops.h"
#include "store/manifest.h"
#include "store/projectstore.h"
#include "store/recovery.h"
#include "window/uilocale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <atomic>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Inode number of path, or 0 when stat fails; a write that puts a new file in place changes the
// inode, so a set of inodes counts such writes.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    // encodeName gives the local 8-bit file name encoding that stat expects.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The recovery record's path inside the work's session directory, used to read its raw bytes or to
// block it with a folder.
QString recoveryFile(const Work& work) {
    return work.sessionDirectory() + QStringLiteral("/recovery.json");
}

// Text the app shows for an errno code, so expected messages follow the platform's own wording.
QString systemMessage(int code) {
    return systemError(code).description();
}

// The zoom of the first photo in the work's record; 0 while there is no readable one.
double recordedZoom(const Work& work) {
    try {
        const RecoveryRecord record = ProjectStore::readRecovery(work.sessionDirectory());
        return record.project.photos.isEmpty() ? 0 : record.project.photos.first().zoom;
    } catch (const Error&) {
        return 0;
    }
}

} // namespace

// Lets FuseDisk::Kind be stored in a QVariant, which QtTest data rows need for QFETCH.
Q_DECLARE_METATYPE(FuseDisk::Kind)

class SavingTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WorksFixture> fixture;

    // A work saved through the library alert under `name`; verifies the save succeeded.
    Work* savedWork(const QString& name, int photos = 1) {
        Work* work = fixture->workspace->newDocument();
        addPhotos(*work, photos);
        fixture->typed = name;
        filesOf(*work).saveDocument();
        // QVERIFY returns from the enclosing function on failure, and that only compiles in a void
        // function; the lambda lets this Work*-returning helper still record a failure, though it
        // carries on afterwards.
        [&] { QVERIFY(waitIdle(*work)); }();
        return work;
    }

    // Text of the window's save-status label, whose states the tests compare.
    QString saveStatusOf(const Work& work) const {
        return fixture->window(work)->controls().saveStatus->text();
    }

private slots:
    // QtTest runs init before and cleanup after every test slot, so each test starts with a new
    // workspace, library and support folder.
    void init() { fixture = std::make_unique<WorksFixture>(); }
    void cleanup() { fixture.reset(); }

    // The dirty flag, the window-modified mark, the save-status label and the picker entry all
    // track whether the document differs from what was last saved.
    void dirtyFollowsTheSavedState() {
        Work* work = fixture->workspace->newDocument();
        QVERIFY(!isDirty(*work));
        QCOMPARE(saveStatusOf(*work), QStringLiteral("Yeni çalışma"));
        // The [*] placeholder is stripped because Qt shows it only while the window is modified.
        QCOMPARE(fixture->window(*work)->windowTitle().remove(QStringLiteral("[*]")),
                 QStringLiteral("Adsız çalışma 1 · ") + UiLocale::brand() + QLatin1Char(' ') + appVersion());
        addPhotos(*work, 3);
        QVERIFY(isDirty(*work));
        QVERIFY(fixture->window(*work)->isWindowModified());
        QCOMPARE(saveStatusOf(*work), QStringLiteral("Otomatik korunuyor"));
        // The picker marks the changed work.
        QCOMPARE(fixture->window(*work)->controls().workPicker->itemText(0),
                 QStringLiteral("Adsız çalışma 1 •"));

        // Answers the library name question that a first save asks.
        fixture->typed = QStringLiteral("Albüm");
        filesOf(*work).saveDocument();
        QVERIFY(waitIdle(*work));
        QVERIFY(!isDirty(*work));
        QCOMPARE(saveStatusOf(*work), QStringLiteral("Kaydedildi"));
        QCOMPARE(fixture->window(*work)->windowFilePath(),
                 fixture->library() + QStringLiteral("/Albüm.vellumo"));
        // Selecting and paging are not changes.
        work->selectPhoto(2);
        // Selection and page are view state; changing them leaves the saved fingerprint equal.
        work->page = 1;
        QVERIFY(!isDirty(*work));
        // A bundle deleted behind the work's back makes it changed at the next update.
        fileops::removeTree(*work->projectPath);
        work->announceDocumentState();
        QVERIFY(fixture->window(*work)->isWindowModified());
    }

    // Library saves trim the typed name, number a taken name from 2 upward and cut a long one: 60
    // 'a' characters are saved as 50.
    void libraryNames() {
        Work* first = savedWork(QStringLiteral("  Düğün  "));
        QCOMPARE(fixture->alerts.first().message, QStringLiteral("Çalışmayı kitaplığa kaydet"));
        QCOMPARE(fixture->alerts.first().buttons,
                 (QStringList{QStringLiteral("Kaydet"), QStringLiteral("İptal")}));
        const QString bundle = fixture->library() + QStringLiteral("/Düğün.vellumo");
        QCOMPARE(first->projectPath, bundle);
        QCOMPARE(first->documentName, QStringLiteral("Düğün"));
        QCOMPARE(first->status(), QStringLiteral("Kaydedildi: Düğün.vellumo"));
        const ProjectManifest manifest = ProjectStore::read(bundle);
        QCOMPARE(manifest.title, QStringLiteral("Düğün"));
        QCOMPARE(manifest.photos.size(), 1);
        // The recovery record already names the bundle.
        QCOMPARE(ProjectStore::readRecovery(first->sessionDirectory()).projectPath, bundle);

        // The first save already holds the trimmed name, so a second gets suffix 2 and a third
        // gets suffix 3.
        QCOMPARE(savedWork(QStringLiteral("Düğün"))->documentName, QStringLiteral("Düğün 2"));
        QCOMPARE(savedWork(QStringLiteral("Düğün"))->documentName, QStringLiteral("Düğün 3"));
        const QString longName = QString(60, QLatin1Char('a'));
        QCOMPARE(savedWork(longName)->documentName, QString(50, QLatin1Char('a')));
    }

    // Each row is a name that the library save must refuse.
    void refusedNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("only spaces") << QStringLiteral("   ");
        QTest::newRow("leading dot") << QStringLiteral(".gizli");
        QTest::newRow("colon") << QStringLiteral("a:b");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("control character") << QStringLiteral("a\tb");
    }
    // flushRecovery runs first so the session record already exists; the snapshot of support then
    // shows that a refused name adds nothing anywhere.
    void refusedNames() {
        QFETCH(QString, name);
        Work* work = fixture->workspace->newDocument();
        addPhotos(*work, 1);
        filesOf(*work).flushRecovery();
        const auto before = folderSnapshot(fixture->support());
        fixture->typed = name;
        bool result = true;
        // The callback is checked without waiting, so a refused name is reported before
        // saveProject returns.
        filesOf(*work).saveProject(false, [&result](bool saved) { result = saved; });
        QVERIFY(!result);
        QCOMPARE(fixture->takeMessages().last(), QStringLiteral("Çalışma için geçerli bir ad yazın."));
        QCOMPARE(folderSnapshot(fixture->support()), before);
        QVERIFY(!work->projectPath);

        // Cancelling the name question writes nothing either.
        fixture->answer = 1;
        filesOf(*work).saveProject(false, [&result](bool saved) { result = saved; });
        QVERIFY(!result);
        QCOMPARE(folderSnapshot(fixture->support()), before);
    }

    // Names are compared in one Unicode form and without regard to letter case.
    void libraryNamesThatLookAlike_data() {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        // The same word in two Unicode spellings: a precomposed é, and e followed by a combining
        // acute accent.
        const QString composed = QStringLiteral("Kaf\u00e9");
        const QString decomposed = QStringLiteral("Kafe\u0301");
        QTest::newRow("typed decomposed")
            << composed + QStringLiteral(".vellumo") << decomposed << composed + QStringLiteral(" 2.vellumo");
        QTest::newRow("entry decomposed")
            << decomposed + QStringLiteral(".vellumo") << composed << composed + QStringLiteral(" 2.vellumo");
        QTest::newRow("other letter case") << QStringLiteral("DÜĞÜN.vellumo") << QStringLiteral("düğün")
                                           << QStringLiteral("düğün 2.vellumo");
        QTest::newRow("extension in capitals")
            << composed + QStringLiteral(".VELLUMO") << composed << composed + QStringLiteral(" 2.vellumo");
        // Turkish capitals: "I" goes with "ı" and "İ" with "i".
        QTest::newRow("dotted capital") << QStringLiteral("istanbul.vellumo") << QStringLiteral("İSTANBUL")
                                        << QStringLiteral("İSTANBUL 2.vellumo");
        QTest::newRow("dotless capital")
            << QStringLiteral("ışık.vellumo") << QStringLiteral("IŞIK") << QStringLiteral("IŞIK 2.vellumo");
        QTest::newRow("dotless capital, first letter")
            << QStringLiteral("ılık.vellumo") << QStringLiteral("ILIK") << QStringLiteral("ILIK 2.vellumo");
        // Without the accent the name is different, so it is used as typed, but written in
        // composed form: the decomposed input comes back as the precomposed spelling.
        QTest::newRow("other letters")
            << QStringLiteral("Kafe.vellumo") << decomposed << composed + QStringLiteral(".vellumo");
    }
    void libraryNamesThatLookAlike() {
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        // A folder stands for the existing entry, as bundles are directories; libraryDestination
        // only needs to see the name taken.
        QVERIFY(QDir().mkpath(fixture->library() + QLatin1Char('/') + existing));
        Work* work = fixture->workspace->newDocument();
        // Only the destination path is computed here; nothing is saved.
        QCOMPARE(filesOf(*work).libraryDestination(typed), fixture->library() + QLatin1Char('/') + chosen);
    }

    // A name the file system cannot hold is refused at once instead of being tried for ever.
    void libraryNameTooLong() {
        Work* work = fixture->workspace->newDocument();
        addPhotos(*work, 1);
        filesOf(*work).flushRecovery();
        QVERIFY(QDir().mkpath(fixture->library()));
        const auto before = folderSnapshot(fixture->support());
        // Each flag is two regional-indicator code points of 4 UTF-8 bytes each, so 50 flags make
        // 400 bytes, far longer in bytes than in characters.
        QString flags;
        for (int i = 0; i < 50; ++i)
            flags += QStringLiteral("🇹🇷");
        fixture->typed = flags;
        bool result = true;
        filesOf(*work).saveProject(false, [&result](bool saved) { result = saved; });
        QVERIFY(!result);
        // The message is the system's own text for ENAMETOOLONG.
        QCOMPARE(fixture->takeMessages().last(), systemMessage(ENAMETOOLONG));
        // The refused save leaves the work without a bundle and not busy, so it can be tried again
        // at once.
        QVERIFY(!work->projectPath && !work->busy);
        QCOMPARE(folderSnapshot(fixture->support()), before);
    }

    // The bundle and the recovery record say 2 only while equal size is switched on.
    void formatVersion_data() {
        QTest::addColumn<std::optional<bool>>("equalSize");
        QTest::addColumn<qint64>("version");
        QTest::newRow("equal size absent") << std::optional<bool>() << qint64(1);
        QTest::newRow("equal size off") << std::optional<bool>(false) << qint64(1);
        QTest::newRow("equal size on") << std::optional<bool>(true) << qint64(2);
    }
    void formatVersion() {
        QFETCH(std::optional<bool>, equalSize);
        QFETCH(qint64, version);
        Work* work = fixture->workspace->newDocument();
        // The settings are changed on a copy and go in through applySettings, the same path the
        // window uses.
        PageSettings settings = work->currentSettings();
        settings.equalSize = equalSize;
        work->applySettings(settings);
        addPhotos(*work, 1);
        fixture->typed = QStringLiteral("Sürüm");
        filesOf(*work).saveDocument();
        QVERIFY(waitIdle(*work));
        QCOMPARE(ProjectStore::read(*work->projectPath).version, version);
        QCOMPARE(ProjectStore::readRecovery(work->sessionDirectory()).project.version, version);
    }

    // Save-as writes to a path picked in the file panel, here answered in advance by
    // fixture->chosen.
    void saveAs() {
        Work* work = savedWork(QStringLiteral("İlk"), 2);
        Work* other = savedWork(QStringLiteral("Öteki"));
        QTemporaryDir elsewhere;
        fixture->chosen = {elsewhere.path() + QStringLiteral("/Vitrin.vellumo")};
        bool result = false;
        filesOf(*work).saveProject(true, [&result](bool saved) { result = saved; });
        QCOMPARE(fixture->requests.last().title, QStringLiteral("Çalışmayı dosyaya kaydet"));
        // The panel proposes the current document name with the bundle extension.
        QCOMPARE(fixture->requests.last().proposedName, QStringLiteral("İlk.vellumo"));
        QVERIFY(waitIdle(*work));
        QVERIFY(result);
        QCOMPARE(work->documentName, QStringLiteral("Vitrin"));
        QCOMPARE(work->status(), QStringLiteral("Kaydedildi: Vitrin.vellumo"));
        QVERIFY(!isDirty(*work));
        QCOMPARE(ProjectStore::read(fixture->chosen.first()).photos.size(), 2);

        // Its own bundle again is allowed; the bundle of another open work is not.
        fixture->alerts.clear();
        // chosen still names the work's own bundle, which saving as must accept without a message.
        filesOf(*work).saveDocumentAs();
        QVERIFY(waitIdle(*work));
        QVERIFY(fixture->takeMessages().isEmpty());
        const auto before = folderSnapshot(fixture->library());
        // Another open work's bundle, which must be refused without touching the library.
        fixture->chosen = {*other->projectPath};
        filesOf(*work).saveProject(true, [&result](bool saved) { result = saved; });
        QVERIFY(!result);
        QCOMPARE(fixture->takeMessages(),
                 QStringList{QStringLiteral(
                     "Bu proje başka bir açık çalışmada kullanılıyor. Farklı bir adla kaydedin.")});
        QCOMPARE(folderSnapshot(fixture->library()), before);

        // A new bundle gets its extension in lower case.
        fixture->chosen = {elsewhere.path() + QStringLiteral("/Vitrin 2.VELLUMO")};
        filesOf(*work).saveDocumentAs();
        QVERIFY(waitIdle(*work));
        QCOMPARE(*work->projectPath, elsewhere.path() + QStringLiteral("/Vitrin 2.vellumo"));
        QVERIFY(QFileInfo(*work->projectPath).isDir());
        // The path in upper case was never created; only the lower-case one exists.
        QVERIFY(!QFileInfo::exists(fixture->chosen.first()));

        // A panel that is not confirmed does nothing.
        fixture->chosen.clear();
        // An empty chosen list is a panel closed without a path.
        filesOf(*work).saveProject(true, [&result](bool saved) { result = saved; });
        QVERIFY(!result);
        QVERIFY(!work->busy);
    }

    // A common size typed and not yet applied goes in before the work is saved, closed, printed
    // or left, by every way these start; what is saved is what the window showed.
    void typedSizeGoesInBeforeLeaving_data() {
        QTest::addColumn<QString>("action");
        for (const char* action : {"save-button", "save-menu", "save-as", "close", "print", "switch", "open"})
            QTest::newRow(action) << QString::fromLatin1(action);
    }
    // The height is only typed into the field, with no Return, so each action has to commit it
    // itself; typing 15 must leave photoHeight at 150.0.
    void typedSizeGoesInBeforeLeaving() {
        QFETCH(QString, action);
        Work* other = savedWork(QStringLiteral("Öteki"));
        Work* work = savedWork(QStringLiteral("Albüm"));
        // Equal size turned on and saved, so the common height field is in use and the work starts
        // clean.
        work->settings.equalSize = true;
        work->refresh();
        filesOf(*work).saveDocument();
        QVERIFY(waitIdle(*work));
        DocumentWindow* window = fixture->window(*work);
        QLineEdit* height = window->controls().commonHeight;
        height->selectAll();
        QTest::keyClicks(height, QStringLiteral("15"));
        QTemporaryDir elsewhere;
        QString bundle = *work->projectPath;
        bool saves = true;
        // The window's save button is found by its label, so the click goes the way a user's
        // would.
        if (action == QLatin1String("save-button")) {
            const auto buttons = window->findChildren<QAbstractButton*>();
            const auto save = std::find_if(buttons.begin(), buttons.end(), [](const QAbstractButton* button) {
                return button->text() == QStringLiteral("Kaydet");
            });
            QVERIFY(save != buttons.end());
            (*save)->click();
        } else if (action == QLatin1String("save-menu")) {
            fixture->workspace->menuSave();
        } else if (action == QLatin1String("save-as")) {
            bundle = elsewhere.path() + QStringLiteral("/Vitrin.vellumo");
            fixture->chosen = {bundle};
            fixture->workspace->menuSaveAs();
        } else if (action == QLatin1String("close")) {
            window->close();
            // Closing saves first and finishes asynchronously; up to 15 s is allowed.
            QVERIFY(QTest::qWaitFor([work] { return work->closed; }, 15000));
        } else {
            // Printing, switching and opening commit the typed size without saving, so the work
            // must then be dirty.
            saves = false;
            if (action == QLatin1String("print")) {
                // A print handler that returns false keeps a real printer out of the test; the
                // previous handler is put back right after.
                const auto previous = dialogs::setPrintHandler([](QPrinter&) { return false; });
                fixture->workspace->menuPrint();
                dialogs::setPrintHandler(previous);
            } else if (action == QLatin1String("switch")) {
                fixture->workspace->activate(other->sessionID);
            } else {
                // A bundle no work holds: the other work moves to a copy of its own.
                const QString free = *other->projectPath;
                fixture->chosen = {elsewhere.path() + QStringLiteral("/Kopya.vellumo")};
                filesOf(*other).saveDocumentAs();
                QVERIFY(waitIdle(*other));
                fixture->workspace->openProject(free);
            }
            QVERIFY(isDirty(*work));
        }
        // Every action must have committed the typed value, whether or not it saves.
        QCOMPARE(work->settings.photoHeight, std::optional(150.0));
        if (!saves)
            return;
        QVERIFY(waitIdle(*work));
        QCOMPARE(ProjectStore::read(bundle).settings.photoHeight, std::optional(150.0));
        // A closed work has no window whose label or field can be read.
        if (!work->closed) {
            QVERIFY(!isDirty(*work));
            QCOMPARE(saveStatusOf(*work), QStringLiteral("Kaydedildi"));
            QCOMPARE(height->text(), QStringLiteral("15"));
        }
    }

    // The name question of a first library save, shown for real: the proposed name is selected
    // in its field, typing replaces it, Return saves under the typed name.
    void libraryNameIsTypedInTheRealQuestion() {
        Work* work = fixture->workspace->newDocument();
        addPhotos(*work, 1);
        // An empty handler turns off the fixture's scripted answers so the real question is shown;
        // the returned handler is put back after the save.
        const dialogs::Handler answering = dialogs::setHandler({});
        QPointer<QWidget> question;
        QWidget* owner = nullptr;
        QString shownText;
        QString selected;
        // Posted with a zero timer, this runs from the event loop that shows the question, after
        // it has become the active modal widget.
        const auto answer = [&] {
            question = QApplication::activeModalWidget();
            if (!question)
                return;
            owner = question->parentWidget();
            if (auto* field = qobject_cast<QLineEdit*>(question->focusWidget())) {
                shownText = field->text();
                selected = field->selectedText();
            }
            QWidget* keyboard = question->focusWidget();
            QTest::keyClicks(keyboard, QStringLiteral("Yaz albumu"));
            QTest::keyClick(keyboard, Qt::Key_Return);
            // Whatever the keys did, the question ends here.
            QTimer::singleShot(0, question, [question] {
                if (question && question->isVisible())
                    question->close();
            });
        };
        QTimer::singleShot(0, answer);
        filesOf(*work).saveDocument();
        dialogs::setHandler(answering);
        QVERIFY(waitIdle(*work));
        QCOMPARE(work->projectPath, fixture->library() + QStringLiteral("/Yaz albumu.vellumo"));
        // The proposed name is the untitled name, fully selected, so the typed text replaces it.
        QCOMPARE(shownText, QStringLiteral("Adsız çalışma 1"));
        QCOMPARE(selected, shownText);
        // The question belongs to the work's own window.
        QCOMPARE(owner, fixture->window(*work));
    }

    // Any other busy work blocks a save with a message, while a save on a work that is itself busy
    // is ignored without one.
    void busyWorksRefuse() {
        Work* work = savedWork(QStringLiteral("Bir"));
        Work* other = fixture->workspace->newDocument();
        other->setBusy(true);
        fixture->alerts.clear();
        const auto before = folderSnapshot(fixture->library());
        bool result = true;
        filesOf(*work).saveProject(false, [&result](bool saved) { result = saved; });
        QVERIFY(!result);
        QCOMPARE(fixture->takeMessages(),
                 QStringList{QStringLiteral("Başka bir çalışmadaki dosya işlemi bitince tekrar deneyin.")});
        // A busy work ignores the command silently.
        other->setBusy(false);
        work->setBusy(true);
        filesOf(*work).saveProject(false, [&result](bool saved) { result = saved; });
        // The callback is not checked here; no message and an unchanged library show the command
        // had no effect.
        QVERIFY(fixture->takeMessages().isEmpty());
        QCOMPARE(folderSnapshot(fixture->library()), before);
    }

    // A photo whose image file is gone makes the save fail after it has started; the bundle from
    // the last save must stay exactly as it was.
    void failedSaveKeepsThePreviousBundle() {
        Work* work = savedWork(QStringLiteral("Sağlam"), 2);
        addPhotos(*work, 1);
        const auto before = folderSnapshot(fixture->library());
        QFile::remove(work->photos.last().file); // its image is gone
        bool result = true;
        filesOf(*work).saveProject(false, [&result](bool saved) { result = saved; });
        QVERIFY(waitIdle(*work));
        QVERIFY(!result);
        // The message is the status sentence followed by a newline and the reason.
        QVERIFY(fixture->takeMessages().last().startsWith(
            QStringLiteral("Çalışma kaydedilemedi. Önceki proje dosyası korunuyor.\n")));
        QCOMPARE(work->status(), QStringLiteral("Çalışma kaydedilemedi. Önceki proje dosyası korunuyor."));
        QCOMPARE(folderSnapshot(fixture->library()), before);
        QVERIFY(isDirty(*work));
    }

    // A first save that fails names no earlier file: there was none.
    void failedFirstSaveNamesNoEarlierFile() {
        Work* work = fixture->workspace->newDocument();
        addPhotos(*work, 2);
        QFile::remove(work->photos.last().file);
        fixture->typed = QStringLiteral("Yeni");
        bool result = true;
        filesOf(*work).saveProject(false, [&result](bool saved) { result = saved; });
        QVERIFY(waitIdle(*work));
        QVERIFY(!result);
        // The first message is the name question itself, then the failure with the ENOENT reason
        // from the missing image.
        QCOMPARE(fixture->takeMessages(),
                 (QStringList{QStringLiteral("Çalışmayı kitaplığa kaydet"),
                              QStringLiteral("Çalışma kaydedilemedi.\n") + systemMessage(ENOENT)}));
        QCOMPARE(work->status(), QStringLiteral("Çalışma kaydedilemedi."));
        // Nothing is left in the library, not even a partial bundle.
        QCOMPARE(QDir(fixture->library()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(isDirty(*work));
    }

    // "Çalışmayı dosyaya kaydet" onto a disk that Linux mounts through FUSE (an NTFS disk, a FAT
    // or exFAT stick): the first save, a save over it and the bundle opened in another work go as
    // on any disk, and nothing but the bundle is left beside it.
    void saveOntoFuseDisks_data() { addFuseDiskRows(); }
    void saveOntoFuseDisks() {
        QTemporaryDir stick;
        MOUNT_FUSE_DISK(disk, stick.filePath(QStringLiteral("disk")));
        Work* work = fixture->workspace->newDocument();
        addPhotos(*work, 2);
        const QString bundle = disk.folder() + QStringLiteral("/Vitrin.vellumo");
        fixture->chosen = {bundle};
        bool result = false;
        filesOf(*work).saveProject(true, [&result](bool saved) { result = saved; });
        QVERIFY(waitIdle(*work));
        QCOMPARE(fixture->takeMessages(), QStringList());
        QVERIFY(result);
        QCOMPARE(work->status(), QStringLiteral("Kaydedildi: Vitrin.vellumo"));

        // A second save writes over the bundle that already sits on the mounted disk.
        addPhotos(*work, 1);
        result = false;
        filesOf(*work).saveProject(false, [&result](bool saved) { result = saved; });
        QVERIFY(waitIdle(*work));
        QCOMPARE(fixture->takeMessages(), QStringList());
        QVERIFY(result);
        QVERIFY(!isDirty(*work));
        QCOMPARE(ProjectStore::read(bundle).photos.size(), 3);

        // A separate work loads the bundle as saved, with all three photos and clean.
        Work* opened = fixture->workspace->newDocument();
        bool loaded = false;
        filesOf(*opened).loadProject(bundle, [&loaded](bool done) { loaded = done; });
        QVERIFY(waitIdle(*opened));
        QVERIFY(loaded);
        QCOMPARE(opened->photos.size(), 3);
        QVERIFY(!isDirty(*opened));
        // Only the bundle remains in the folder; any temporary files used while saving are gone.
        QCOMPARE(QDir(disk.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Vitrin.vellumo")});
    }

    // The saved state is what the save wrote: an edit made while it ran (the model still turns a
    // photo while busy) leaves the work changed and in its record, on every way into a save.
    void anEditWhileSavingStaysAChange_data() {
        QTest::addColumn<QString>("way");
        for (const char* way : {"first save", "save", "save as", "close"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    // typed and chosen are both set, so whatever question this way asks has an answer.
    void anEditWhileSavingStaysAChange() {
        QFETCH(QString, way);
        QTemporaryDir elsewhere;
        Work* work = nullptr;
        if (way == QLatin1String("first save")) {
            work = fixture->workspace->newDocument();
            addPhotos(*work, 2);
        } else {
            work = savedWork(QStringLiteral("Önce"), 2);
            addPhotos(*work, 1);
        }
        fixture->typed = QStringLiteral("Sonra");
        fixture->chosen = {elsewhere.filePath(QStringLiteral("Vitrin.vellumo"))};
        bool answered = false;
        if (way == QLatin1String("save as"))
            filesOf(*work).saveDocumentAs();
        else if (way == QLatin1String("close"))
            filesOf(*work).requestClose([&answered](bool approved) { answered = approved; });
        else
            filesOf(*work).saveDocument();
        // The save is running in the background when the edit comes.
        QVERIFY(work->busy);
        work->rotatePhoto();
        QVERIFY(waitIdle(*work));
        // Only the close way passes a callback, and that callback must approve the close.
        QCOMPARE(answered, way == QLatin1String("close"));

        const ProjectManifest written = ProjectStore::read(*work->projectPath);
        // The bundle holds the photo unturned, the state when the save started, while the record
        // holds one turn; its savedFingerprint equal to the bundle's fingerprint marks the record
        // as newer than the bundle.
        QCOMPARE(written.photos.at(work->selectedPhoto).turns, qint64(0));
        QVERIFY(isDirty(*work));
        QCOMPARE(saveStatusOf(*work), QStringLiteral("Otomatik korunuyor"));
        QVERIFY(fixture->window(*work)->isWindowModified());
        const RecoveryRecord record = ProjectStore::readRecovery(work->sessionDirectory());
        QCOMPARE(record.project.photos.at(work->selectedPhoto).turns, qint64(1));
        QCOMPARE(record.savedFingerprint, written.fingerprint());
        // Closing keeps the record that holds the edit.
        if (way == QLatin1String("close"))
            QVERIFY(filesOf(*work).keepsRecovery());
    }

    // A save right after an edit puts the edit into the record before the new bundle takes its
    // place: a kill in between leaves a record whose state the bundle holds.
    void recordHoldsTheSavedStateBeforeTheBundle() {
        Work* work = savedWork(QStringLiteral("Hızlı"), 1);
        addPhotos(*work, 1);
        // This autosave is still pending, so only the save itself can bring the record up to date
        // before the bundle.
        QVERIFY(filesOf(*work).autosavePending()); // its record waits for the pause after the edit
        const QString session = work->sessionDirectory();
        // -1 means no manifest sync was seen; the value is read only after the save is idle.
        std::atomic<qsizetype> recorded{-1};
        // The new bundle's manifest is synced before the bundle is put in place.
        setDiskObserver([&recorded, session](const QString& path, DiskStep step) {
            // Only the first sync of a project.json counts, the moment before the new bundle is
            // put in place.
            if (step != DiskStep::Sync || !path.endsWith(QStringLiteral("/project.json")) || recorded >= 0)
                return;
            try {
                recorded = ProjectStore::readRecovery(session).project.photos.size();
            } catch (const Error&) {
                // An unreadable record counts as 0 photos, so the final comparison fails.
                recorded = 0;
            }
        });
        filesOf(*work).saveDocument();
        const bool idle = waitIdle(*work);
        // The observer is removed before any check, so a failed QVERIFY cannot leave it installed
        // for later tests.
        setDiskObserver({});
        QVERIFY(idle);
        QCOMPARE(ProjectStore::read(*work->projectPath).photos.size(), 2);
        QCOMPARE(recorded.load(), qsizetype(2));
    }

    // Autosave waits for a pause: a burst of changes produces one write after the burst, not one
    // for each change.
    void autosaveWritesOnceAfterABurst() {
        Work* work = fixture->workspace->newDocument();
        addPhotos(*work, 1);
        // The first record appears after the photo is added; its inode is the starting point.
        QTRY_VERIFY(QFileInfo::exists(recoveryFile(*work)));
        const QString file = recoveryFile(*work);
        QSet<ino_t> versions{inodeOf(file)};
        for (int i = 0; i < 10; ++i) {
            work->photos.first().zoom = 1 + 0.1 * i;
            work->documentChanged();
            // Each change comes 25 ms after the last, too soon for a write to follow.
            QTest::qWait(25);
            versions.insert(inodeOf(file));
        }
        QCOMPARE(versions.size(), 1); // nothing written during the burst
        QElapsedTimer clock;
        clock.start();
        // One second of polling, long enough for the pending write to land.
        while (clock.elapsed() < 1000) {
            versions.insert(inodeOf(file));
            QTest::qWait(5);
        }
        QCOMPARE(versions.size(), 2); // one write after it
        // The last change set zoom to 1 + 0.1 * 9 = 1.9, so the single write holds the final
        // state.
        QCOMPARE(ProjectStore::readRecovery(work->sessionDirectory()).project.photos.first().zoom, 1.9);

        // Restoring is not a change: no timer, the save status stays.
        work->restoring = true;
        fixture->window(*work)->controls().saveStatus->setText(QStringLiteral("x"));
        work->documentChanged();
        QCOMPARE(saveStatusOf(*work), QStringLiteral("x"));
        QVERIFY(!filesOf(*work).autosavePending());
        work->restoring = false;
    }

    // An autosave error stays on the status until a write succeeds again.
    void autosaveErrorShowsUntilAWriteSucceeds() {
        Work* work = fixture->workspace->newDocument();
        addPhotos(*work, 1);
        filesOf(*work).flushRecovery();
        // A folder where the record should be: no write can replace it.
        QVERIFY(QFile::remove(recoveryFile(*work)));
        QVERIFY(QDir().mkpath(recoveryFile(*work)));
        filesOf(*work).writeRecovery();
        // QTRY polls, since the write and its error report come asynchronously.
        QTRY_VERIFY(filesOf(*work).lastAutosaveError());
        QCOMPARE(saveStatusOf(*work), QStringLiteral("Otomatik kayıt hatası"));
        QVERIFY(work->status().startsWith(QStringLiteral("Otomatik kayıt yapılamadı: ")));
        // Once the folder is gone the next write succeeds and clears the error.
        QVERIFY(QDir(recoveryFile(*work)).removeRecursively());
        filesOf(*work).writeRecovery();
        QTRY_VERIFY(!filesOf(*work).lastAutosaveError());
        QCOMPARE(saveStatusOf(*work), QStringLiteral("Otomatik korunuyor"));
    }

    // A steady stream of changes, each sooner than the quiet period after the last, is still
    // written while it goes on, as a held key would make it.
    void autosaveKeepsUpWithSteadyChanges() {
        Work* work = fixture->workspace->newDocument();
        addPhotos(*work, 1);
        filesOf(*work).flushRecovery();
        QSet<double> recorded;
        // Twenty changes 200 ms apart, about 4 s in all, with zoom running from 1.01 to 1.20.
        for (int i = 1; i <= 20; ++i) {
            work->photos.first().zoom = 1 + 0.01 * i;
            work->documentChanged();
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 200) {
                recorded.insert(recordedZoom(*work));
                QTest::qWait(10);
            }
        }
        // 0 means no readable record and 1 is a value from before the stream, which starts at
        // 1.01; what remains are values written while it ran.
        recorded.remove(0);
        recorded.remove(1);
        // Two or more distinct values show that writes happened during the stream, not only after
        // it.
        QVERIFY2(recorded.size() >= 2, qPrintable(QString::number(recorded.size())));
        // The final change, zoom 1.20, must reach the record once the stream stops.
        QTRY_COMPARE(recordedZoom(*work), 1 + 0.01 * 20);
    }

    // On a full disk a save fails with its reason and the previous bundle stays whole, at every
    // amount of room left, until there is room for all of it.
    void saveOnAFullDiskKeepsTheBundle() {
        // A 2 MiB tmpfs mounted over the library, so saves there fill it up.
        SmallDisk disk(fixture->library(), 2 << 20);
        if (!disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        Work* work = savedWork(QStringLiteral("Dolu"), 2);
        const QString bundle = *work->projectPath;
        const ProjectManifest earlier = ProjectStore::read(bundle);
        addPhotos(*work, 1);
        fixture->takeMessages();
        int failures = 0;
        bool saved = false;
        // Free room grows from 0 to 256 KiB in steps of 4 KiB, at most 65 tries, stopping at the
        // first save that succeeds.
        for (qint64 room = 0; !saved && room <= 256 * 1024; room += 4096) {
            QVERIFY(disk.leaveRoom(room));
            const auto before = folderSnapshot(fixture->library());
            filesOf(*work).saveProject(false, [&saved](bool done) { saved = done; });
            QVERIFY(waitIdle(*work));
            if (saved)
                break;
            ++failures;
            const QStringList messages = fixture->takeMessages();
            QCOMPARE(messages.size(), 1);
            QVERIFY(messages.first().startsWith(
                QStringLiteral("Çalışma kaydedilemedi. Önceki proje dosyası korunuyor.\n")));
            QCOMPARE(folderSnapshot(fixture->library()), before);
            // The failed save leaves the earlier manifest both byte-equivalent in the folder and
            // equal when read.
            QCOMPARE(ProjectStore::read(bundle), earlier);
            QVERIFY(isDirty(*work));
        }
        QVERIFY(saved);
        // At least one failure proves the range started below the room a save needs.
        QVERIFY(failures > 0);
        QCOMPARE(errorOf([&] { QCOMPARE(ProjectStore::read(bundle).photos.size(), 3); }), QString());
        QVERIFY(!isDirty(*work));
        QVERIFY(fixture->takeMessages().isEmpty());
        // The works close here, before disk is unmounted at the end of this function, so none is
        // still using the mounted folder.
        fixture->workspace.reset();
    }

    // On a full disk the autosave keeps the previous record and says so, until a write succeeds.
    void autosaveOnAFullDiskKeepsTheRecord() {
        // A 1 MiB tmpfs over the sessions folder holds the recovery records.
        SmallDisk disk(fixture->support() + QStringLiteral("/Sessions"), 1 << 20);
        if (!disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        Work* work = fixture->workspace->newDocument();
        addPhotos(*work, 2);
        filesOf(*work).flushRecovery();
        // Raw bytes and the file list show that a failed write changes nothing and leaves no
        // temporary file.
        const QByteArray earlier = fileContents(recoveryFile(*work));
        const QStringList entries = QDir(work->sessionDirectory()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY(disk.leaveRoom(0));

        work->photos.first().zoom = 2;
        work->documentChanged();
        QTRY_VERIFY(filesOf(*work).lastAutosaveError());
        // The status gives the system's ENOSPC text after the fixed prefix.
        QCOMPARE(work->status(), QStringLiteral("Otomatik kayıt yapılamadı: ") + systemMessage(ENOSPC));
        QCOMPARE(saveStatusOf(*work), QStringLiteral("Otomatik kayıt hatası"));
        QCOMPARE(fileContents(recoveryFile(*work)), earlier);
        QCOMPARE(QDir(work->sessionDirectory()).entryList(QDir::Files | QDir::Hidden), entries);

        // With 512 KiB free the next change's write goes through and clears the error.
        QVERIFY(disk.leaveRoom(512 * 1024));
        work->documentChanged();
        QTRY_VERIFY(!filesOf(*work).lastAutosaveError());
        QCOMPARE(saveStatusOf(*work), QStringLiteral("Otomatik korunuyor"));
        QCOMPARE(recordedZoom(*work), 2.0);
        fixture->workspace.reset();
    }
};

// Creates the application object and runs each private slot as a test, wrapped in init and
// cleanup.
QTEST_MAIN(SavingTest)
#include "tst_saving.moc"
