/*
 * Exercises adding photos to a work from local files chosen in a panel and from the clipboard. The
 * fixture's chosen value answers the file panel (an empty optional means cancelled) and records
 * every panel and alert. appendFiles and addFiles go through importsOf(work), run asynchronously
 * while busy is set, and are awaited with WAIT_IDLE; pastePhoto takes from QGuiApplication's
 * clipboard. Checks cover photo order and titles, the work's copies in its temporary folder, the
 * 100-photo and 20 MB limits, undo steps, page settings, and the staged files under the support
 * folder's Clipboard folder.
 */
#include "importfixture.h"

#include "core/imagereading.h"
#include "core/supportfolder.h"
#include "store/manifest.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QUndoStack>
#include <QUrl>
#include <sys/stat.h>

namespace {

// Expected when appending or starting a job would pass 100 photos.
const QString tooMany = QStringLiteral("Bir çalışmada en fazla 100 fotoğraf olabilir.");

// The work's own copies of imported images end in ".image" in its temporary folder; counting them
// shows whether anything was copied.
QStringList imageCopies(const Work& work) {
    return QDir(work.temporary()).entryList({QStringLiteral("*.image")}, QDir::Files);
}

// A work that is no longer untouched: three photos on A5 at two per page.
void giveSettingsAndPhotos(Work& work, ImportFixture& fixture) {
    // Starting from the current settings, only the four fields set below differ from a fresh work.
    PageSettings settings = work.currentSettings();
    settings.paper = QStringLiteral("A5");
    settings.count = 2;
    settings.equalSize = true;
    settings.automaticLayout = false;
    work.applySettings(settings);
    // Set to an empty list and then filled; an unset optional would stand for a cancelled panel.
    fixture.chosen = QStringList();
    for (int i = 0; i < 3; ++i)
        fixture.chosen->append(
            fixture.write(QStringLiteral("own%1.png").arg(i), imageBytes({8, 6}, Qt::gray)));
    // Three gray 8 × 6 files give three photos, and the settings applied above must survive the
    // import.
    importsOf(&work).appendFiles();
    WAIT_IDLE(&work);
    QCOMPARE(work.photos.size(), 3);
    QCOMPARE(work.currentSettings(), settings);
}

} // namespace

class LocalImportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ImportFixture> fixture;
    QTemporaryDir home; // the user's home, with the remembered settings below it

private slots:
    void initTestCase() {
        // HOME must be set before anything reads it, so the remembered folder and the "Pictures"
        // folder live in the temporary home and start empty.
        qputenv("HOME", home.path().toUtf8());
        prepareImageReading();
    }
    void init() { fixture = std::make_unique<ImportFixture>(); }
    void cleanup() { fixture.reset(); }

    void tenChosenPhotosArriveInOrderAndUndoInOneStep() {
        Work* work = fixture->workspace->newDocument();
        QStringList chosen;
        QList<QByteArray> originals;
        // Widths run from 40 to 49, so photo 3 must be 43 wide; odd indexes are JPEG and even ones
        // PNG, with a distinct hue each.
        for (int i = 0; i < 10; ++i) {
            originals.append(
                imageBytes({40 + i, 30}, QColor::fromHsv(i * 30, 200, 200), i % 2 ? "JPEG" : "PNG"));
            chosen.append(
                fixture->write(QStringLiteral("foto%1.%2").arg(i).arg(i % 2 ? "jpg" : "png"), originals[i]));
        }
        fixture->chosen = chosen;
        // The click goes through the fixture's panel, which records the title, multiple selection
        // and filters checked below.
        buttonTitled(fixture->windowOf(work), QStringLiteral("＋ Fotoğraf seç"))->click();
        QCOMPARE(fixture->panels.size(), 1);
        QCOMPARE(fixture->panels[0].title, QStringLiteral("Yeni iş için fotoğraf seç"));
        QVERIFY(fixture->panels[0].multiple);
        QVERIFY(fixture->panels[0].nameFilters.join(u' ').contains(QStringLiteral("*.jpg")));
        // Busy right after the click shows that reading goes on asynchronously.
        QVERIFY(work->busy);
        WAIT_IDLE(work);

        // An empty new work takes the photos itself instead of opening another document.
        QCOMPARE(fixture->workspace->documents.size(), 1);
        QStringList expected;
        for (const QString& file : chosen)
            expected.append(QFileInfo(file).fileName());
        // Titles are the file names, in the order chosen.
        QCOMPARE(titlesOf(*work), expected);
        QCOMPARE(work->photos[3].width, 43);
        QCOMPARE(work->status(), QStringLiteral("10 fotoğraf hazır."));
        QVERIFY(fixture->alerts.isEmpty());
        // Each photo reads its own copy in the work's image folder; the user's files stay as they were.
        QCOMPARE(imageCopies(*work).size(), 10);
        // Each photo reads from the work's temporary folder, and each chosen file still holds the
        // bytes it was written with.
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(QFileInfo(work->photos[i].file).absolutePath(), work->temporary());
            QFile original(chosen[i]);
            QVERIFY(original.open(QIODevice::ReadOnly));
            QCOMPARE(original.readAll(), originals[i]);
        }

        // All ten arrive in one undo step; undo empties the work and redo brings them back in the
        // same order.
        QCOMPARE(work->undoStack()->count(), 1);
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Fotoğraf ekleme"));
        work->undoEdit();
        QVERIFY(work->photos.isEmpty());
        work->redoEdit();
        QCOMPARE(titlesOf(*work), expected);
    }

    void photoPanelOpensWherePhotosLastCameFrom() {
        Work* work = fixture->workspace->newDocument();
        // Cancels the panel by resetting chosen and returns the folder the panel opened in.
        auto openedIn = [&] {
            fixture->chosen.reset();
            importsOf(work).appendFiles();
            return fixture->panels.last().folder;
        };
        // Nothing remembered: the user's pictures, or home when there are none.
        QCOMPARE(openedIn(), home.path());
        const QString pictures = home.filePath(QStringLiteral("Pictures"));
        QVERIFY(QDir().mkpath(pictures));
        // Once Pictures exists it is preferred over home.
        QCOMPARE(openedIn(), pictures);

        const QString own = fixture->files.filePath(QStringLiteral("tatil"));
        QVERIFY(QDir().mkpath(own));
        // An import from "tatil" makes that folder the one remembered.
        fixture->chosen =
            QStringList{fixture->write(QStringLiteral("tatil/bir.png"), imageBytes({5, 5}, Qt::green))};
        importsOf(work).appendFiles();
        WAIT_IDLE(work);
        QCOMPARE(work->photos.size(), 1);
        QCOMPARE(openedIn(), own);
        QCOMPARE(openedIn(), own); // a cancelled panel forgets nothing
        // A remembered folder that is gone falls back to the pictures again.
        QVERIFY(QDir(own).removeRecursively());
        // After the remembered folder is removed, the panel falls back to Pictures.
        QCOMPARE(openedIn(), pictures);
    }

    void failuresAreListedTogetherInFileOrder() {
        Work* work = fixture->workspace->newDocument();
        // A JPEG cut to a third of its length, so its header is there but its data is not.
        QByteArray truncated = imageBytes({64, 64}, Qt::red, "JPEG");
        truncated.truncate(truncated.size() / 3);
        const QString big = fixture->write(QStringLiteral("büyük.png"), imageBytes({4, 4}, Qt::blue));
        // 20'971'521 is 20 × 1024 × 1024 + 1 bytes, one past the cap, so the file is refused.
        QFile(big).resize(20'971'521);
        const QString exact = fixture->write(QStringLiteral("tam.png"), imageBytes({4, 4}, Qt::blue));
        QFile(exact).resize(20'971'520); // trailing bytes after the picture are ignored
        // Order matters: bir.png and tam.png succeed, the six between fail, and yok.png was never
        // written. dev.png's header claims 8000 × 5001 = 40,008,000 pixels, just over 40 million.
        fixture->chosen = QStringList{
            fixture->write(QStringLiteral("bir.png"), imageBytes({5, 5}, Qt::green)),
            fixture->write(QStringLiteral("not.txt"), "yalnız metin"),
            fixture->write(QStringLiteral("boş.jpg"), QByteArray()),
            fixture->write(QStringLiteral("yarım.jpg"), truncated),
            big,
            fixture->write(QStringLiteral("dev.png"), pngHeaderOnly(8000, 5001)),
            fixture->files.filePath(QStringLiteral("yok.png")),
            exact,
        };
        buttonTitled(fixture->windowOf(work), QStringLiteral("Fotoğraf ekle"))->click();
        QCOMPARE(fixture->panels.value(0).title, QStringLiteral("Fotoğraf ekle"));
        WAIT_IDLE(work);

        // Only the first and last files became photos.
        QCOMPARE(titlesOf(*work), (QStringList{QStringLiteral("bir.png"), QStringLiteral("tam.png")}));
        QCOMPARE(work->status(), QStringLiteral("2 fotoğraf hazır."));
        // All six failures share one alert, one line each in chosen order, each line starting with
        // the file name.
        QCOMPARE(fixture->alerts.size(), 1);
        const QStringList lines = fixture->alerts[0].informativeText.split(u'\n');
        QCOMPARE(lines.size(), 6);
        const QStringList names{QStringLiteral("not.txt: "),   QStringLiteral("boş.jpg: "),
                                QStringLiteral("yarım.jpg: "), QStringLiteral("büyük.png: "),
                                QStringLiteral("dev.png: "),   QStringLiteral("yok.png: ")};
        for (int i = 0; i < 6; ++i)
            QVERIFY2(lines[i].startsWith(names[i]), qPrintable(lines[i]));
        QCOMPARE(lines[3], QStringLiteral("büyük.png: Dosya 20 MB sınırını aşıyor."));
        QVERIFY2(lines[4].contains(QStringLiteral("40 megapiksel")), qPrintable(lines[4]));
        // The two accepted files still make one undo step despite the failures.
        QCOMPARE(work->undoStack()->count(), 1);
    }

    // A named pipe among the chosen files is refused at once instead of waited on for ever; a
    // link to a photo is still taken.
    void aFifoIsRefusedAtOnce() {
        Work* work = fixture->workspace->newDocument();
        const QString fifo = fixture->files.filePath(QStringLiteral("boru.jpg"));
        // A FIFO with an image name; opening it for a plain read would wait for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString photo = fixture->write(QStringLiteral("bir.png"), imageBytes({5, 5}, Qt::green));
        const QString link = fixture->files.filePath(QStringLiteral("bağ.png"));
        // A symlink to the photo; the photo's title is the link's name, not its target's.
        QVERIFY(QFile::link(photo, link));
        fixture->chosen = QStringList{photo, fifo, link};
        buttonTitled(fixture->windowOf(work), QStringLiteral("Fotoğraf ekle"))->click();
        WAIT_IDLE(work);
        QCOMPARE(titlesOf(*work), (QStringList{QStringLiteral("bir.png"), QStringLiteral("bağ.png")}));
        // Only the FIFO is refused, with the unreadable-image message.
        QCOMPARE(fixture->shownMessages(),
                 QStringList{QStringLiteral("boru.jpg: Alınan dosya okunabilir bir görsel değil.")});
    }

    void anImportWhereEverythingFailsChangesNothing() {
        Work* work = fixture->workspace->newDocument();
        giveSettingsAndPhotos(*work, *fixture);
        const PageSettings settings = work->currentSettings();
        // A text file, so this import fails entirely.
        fixture->chosen = QStringList{fixture->write(QStringLiteral("a.txt"), "x")};
        importsOf(work).appendFiles();
        WAIT_IDLE(work);
        QCOMPARE(work->photos.size(), 3);
        QCOMPARE(work->currentSettings(), settings);
        QCOMPARE(work->undoStack()->count(), 1); // only the import that gave the three photos
        QCOMPARE(work->status(), QStringLiteral("3 fotoğraf hazır."));
        QCOMPARE(fixture->alerts.size(), 1);
        // importBefore stays false here as it does after a cancelled panel.
        QVERIFY(!importsOf(work).importBefore());
    }

    // Rows: 98 + 3 = 101 refused, 98 + 2 = 100 accepted, a new job of 101 refused, and a new job
    // of 100 accepted.
    void photoLimits_data() {
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("append-3-to-98") << 98 << 3 << true << false;
        QTest::newRow("append-2-to-98") << 98 << 2 << true << true;
        QTest::newRow("new-101") << 0 << 101 << false << false;
        QTest::newRow("new-100") << 0 << 100 << false << true;
    }
    void photoLimits() {
        QFETCH(int, present);
        QFETCH(int, chosen);
        QFETCH(bool, append);
        QFETCH(bool, accepted);
        Work* work = fixture->workspace->newDocument();
        const QString file = fixture->write(QStringLiteral("k.png"), imageBytes({3, 3}, Qt::red));
        // Existing photos all read the same small file, each with a fresh id.
        for (int i = 0; i < present; ++i) {
            Photo photo = Photo::read(file, QStringLiteral("k.png"));
            photo.id = QUuid::createUuid();
            work->photos.append(photo);
        }
        fixture->chosen = QStringList();
        // The same path chosen many times; the limit counts the chosen entries.
        for (int i = 0; i < chosen; ++i)
            fixture->chosen->append(file);
        // appendFiles adds to this work; addFiles starts the photos as a new job.
        append ? importsOf(work).appendFiles() : importsOf(work).addFiles();
        // A refusal comes before busy is set and before any copy, so there is nothing to wait for.
        if (!accepted) {
            QVERIFY(!work->busy);
            QCOMPARE(fixture->shownMessages(), QStringList{tooMany});
            QVERIFY(imageCopies(*work).isEmpty()); // refused before anything was copied
            QCOMPARE(work->photos.size(), present);
            return;
        }
        WAIT_IDLE(work);
        QCOMPARE(work->photos.size(), present + chosen);
        QVERIFY(fixture->alerts.isEmpty());
    }

    void aNewJobFromAWorkWithPhotosOpensANewWork() {
        Work* first = fixture->workspace->newDocument();
        giveSettingsAndPhotos(*first, *fixture);
        const PageSettings settings = first->currentSettings();
        fixture->chosen =
            QStringList{fixture->write(QStringLiteral("yeni.png"), imageBytes({9, 9}, Qt::cyan))};
        // A work that already has photos hands a new job to a second document, which is created at
        // once.
        importsOf(first).addFiles();
        QCOMPARE(fixture->workspace->documents.size(), 2);
        Work* second = fixture->workspace->documents[1];
        WAIT_IDLE(second);
        QCOMPARE(titlesOf(*second), QStringList{QStringLiteral("yeni.png")});
        // The new work starts from the first work's settings.
        QCOMPARE(second->currentSettings(), settings);
        QCOMPARE(first->photos.size(), 3);
        // The new work's settings came before the import, so undoing it keeps them.
        second->undoEdit();
        QVERIFY(second->photos.isEmpty());
        QCOMPARE(second->currentSettings(), settings);
    }

    void cancellingThePanelChangesNothing() {
        Work* work = fixture->workspace->newDocument();
        // Resetting chosen makes the panel come back cancelled.
        fixture->chosen.reset();
        importsOf(work).addFiles();
        QCOMPARE(fixture->panels.size(), 1);
        QVERIFY(!work->busy);
        QVERIFY(!importsOf(work).importBefore());
        QCOMPARE(work->undoStack()->count(), 0);
        // A busy work does not even open the panel.
        work->busy = true;
        // The panel count stays at 1, proving a busy work opened no panel.
        importsOf(work).appendFiles();
        QCOMPARE(fixture->panels.size(), 1);
        work->busy = false;
    }

    void aClosingWindowStopsTheImport() {
        Work* work = fixture->workspace->newDocument();
        fixture->chosen = QStringList();
        // Forty 300 × 200 images keep the import running long enough for the close to land
        // mid-way.
        for (int i = 0; i < 40; ++i)
            fixture->chosen->append(
                fixture->write(QStringLiteral("p%1.png").arg(i), imageBytes({300, 200}, Qt::yellow)));
        importsOf(work).addFiles();
        // Waits for the first photo so the close interrupts an import already under way.
        QTRY_VERIFY(!work->photos.isEmpty());
        // The folder path is kept, since the Work is gone by the time it is checked.
        const QString assets = work->temporary();
        const QPointer<Work> guard(work);
        // A busy work refuses an ordinary close; quitting closes it all the same.
        WorkFiles::of(*work)->setCloseApproved(true);
        fixture->windowOf(work).close();
        QTRY_VERIFY(!guard);
        QTest::qWait(200); // workers still reading drop their copies
        QVERIFY(fixture->alerts.isEmpty());
        // No copy is left in the work's temporary folder.
        QVERIFY(QDir(assets).entryList(QDir::Files).isEmpty());
    }

    // ---- the clipboard ----

    void pastedFilesComeBeforeImageData() {
        Work* work = fixture->workspace->newDocument();
        auto* data = new QMimeData;
        // A local file and a remote address; only the local file becomes a photo, and the PNG data
        // below is not used because files come first.
        data->setUrls(
            {QUrl::fromLocalFile(fixture->write(QStringLiteral("kopya.png"), imageBytes({7, 5}, Qt::red))),
             QUrl(QStringLiteral("https://example.com/a.png"))});
        data->setData(QStringLiteral("image/png"), imageBytes({11, 11}, Qt::blue));
        QGuiApplication::clipboard()->setMimeData(data);
        buttonTitled(fixture->windowOf(work), QStringLiteral("Fotoğraf yapıştır · Ctrl+V"))->click();
        WAIT_IDLE(work);
        QCOMPARE(titlesOf(*work), QStringList{QStringLiteral("kopya.png")});
    }

    void pastedImageData_data() {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<qint64>("padTo"); // the PNG data's length; 0 leaves it as it is
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("width");
        // One message serves both oversize data and data that is not an image.
        const QString invalid = QStringLiteral("Panodaki görsel geçersiz veya 20 MB sınırını aşıyor.");
        const QStringList both{QStringLiteral("image/png"), QStringLiteral("image/tiff")};
        // With both types present, the PNG (12 wide) is taken over the TIFF (13 wide).
        QTest::newRow("png-before-tiff") << both << qint64(0) << QString() << 12;
        QTest::newRow("tiff-alone") << QStringList{QStringLiteral("image/tiff")} << qint64(0) << QString()
                                    << 13;
        // Padded to exactly 20 × 1024 × 1024 bytes, the paste is accepted and still decodes as 12
        // wide.
        QTest::newRow("exactly-20-mb") << both << qint64(20'971'520) << QString() << 12;
        // One byte more is refused.
        QTest::newRow("one-byte-more") << both << qint64(20'971'521) << invalid << 0;
        // A padTo of -1 replaces the PNG with bytes that are not an image.
        QTest::newRow("not-an-image")
            << QStringList{QStringLiteral("image/png")} << qint64(-1) << invalid << 0;
        // With only text on the clipboard, the no-photo message is shown instead.
        QTest::newRow("text-only") << QStringList() << qint64(0)
                                   << QStringLiteral(
                                          "Panoda fotoğraf bulunamadı. WhatsApp’ta fotoğrafı açıp Copy "
                                          "ile kopyalayın. Yalnız mesaj metni kopyalandıysa aktarım "
                                          "yapılamaz.")
                                   << 0;
    }
    void pastedImageData() {
        QFETCH(QStringList, types);
        QFETCH(qint64, padTo);
        QFETCH(QString, refusal);
        QFETCH(int, width);
        Work* work = fixture->workspace->newDocument();
        auto* data = new QMimeData;
        data->setText(QStringLiteral("bir mesaj"));
        QByteArray png = padTo < 0 ? QByteArray("nothing like a picture") : imageBytes({12, 8}, Qt::red);
        // resize pads with zero bytes after the PNG data to reach the row's length.
        if (padTo > 0)
            png.resize(padTo, '\0');
        if (types.contains(QStringLiteral("image/png")))
            data->setData(QStringLiteral("image/png"), png);
        if (types.contains(QStringLiteral("image/tiff")))
            data->setData(QStringLiteral("image/tiff"), imageBytes({13, 8}, Qt::green, "TIFF"));
        // QClipboard takes ownership of the QMimeData, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
        importsOf(work).pastePhoto();
        WAIT_IDLE(work);
        // Pasted data is staged as a file under the support folder's Clipboard folder, which must
        // end up empty whether the paste succeeded or was refused.
        const QDir clipboard(supportFolder() + QStringLiteral("/Clipboard"));
        if (!refusal.isEmpty()) {
            QCOMPARE(fixture->shownMessages(), QStringList{refusal});
            QVERIFY(work->photos.isEmpty());
            QCOMPARE(work->undoStack()->count(), 0);
            QVERIFY(clipboard.entryList(QDir::Files).isEmpty());
            return;
        }
        QVERIFY(fixture->alerts.isEmpty());
        QCOMPARE(work->photos.size(), 1);
        QCOMPARE(work->photos[0].width, width);
        // The pasted data was a file of its own, which names the photo, until the work had its copy.
        QVERIFY(work->photos[0].title.endsWith(QStringLiteral(".image")));
        // The photo reads a real file, the work's copy, while the staged one is gone.
        QVERIFY(QFileInfo(work->photos[0].file).isFile());
        QCOMPARE(clipboard.entryList(QDir::Files), QStringList());
    }

    // A paste whose work closes while it reads leaves nothing behind, and images that an earlier
    // run left are removed at the next start.
    void pastedImagesDoNotStay() {
        Work* work = fixture->workspace->newDocument();
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), imageBytes({12, 8}, Qt::red));
        QGuiApplication::clipboard()->setMimeData(data);
        // The staged file exists right after pastePhoto, before reading finishes.
        importsOf(work).pastePhoto();
        const QDir clipboard(supportFolder() + QStringLiteral("/Clipboard"));
        QCOMPARE(clipboard.entryList(QDir::Files).size(), 1);
        const QPointer<Work> guard(work);
        WorkFiles::of(*work)->setCloseApproved(true);
        fixture->windowOf(work).close();
        QTRY_VERIFY(!guard);
        // Closing the work while it reads removes the staged file.
        QCOMPARE(clipboard.entryList(QDir::Files), QStringList());

        // A file with an identifier-shaped ".image" name, like one an earlier run could leave.
        QFile left(clipboard.filePath(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.image")));
        QVERIFY(left.open(QIODevice::WriteOnly) && left.write(imageBytes({4, 4}, Qt::blue)) > 0);
        left.close();
        // The same static cleanup the program runs at start.
        WorkImports::removeLeftoverPastes();
        QCOMPARE(clipboard.entryList(QDir::Files), QStringList());
    }

    // The removal of left images never follows a link: neither a "Clipboard" that is one nor a
    // link among its entries leads it to the user's own images.
    void leftPastesAreRemovedWithoutFollowingLinks_data() {
        QTest::addColumn<bool>("folderIsLink");
        QTest::newRow("the folder a link") << true;
        QTest::newRow("an entry a link") << false;
    }
    void leftPastesAreRemovedWithoutFollowingLinks() {
        QFETCH(bool, folderIsLink);
        // A folder outside the support folder, holding an image that must survive.
        QTemporaryDir users;
        const QString theirs = users.filePath(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.image"));
        QFile image(theirs);
        QVERIFY(image.open(QIODevice::WriteOnly) && image.write(imageBytes({4, 4}, Qt::blue)) > 0);
        image.close();
        const QString clipboard = supportFolder() + QStringLiteral("/Clipboard");
        // In one row the Clipboard folder itself is a link to that folder; in the other, Clipboard
        // is a real folder holding a link to the image.
        if (folderIsLink) {
            QVERIFY(QFile::link(users.path(), clipboard));
        } else {
            QVERIFY(QDir().mkpath(clipboard));
            QVERIFY(QFile::link(theirs,
                                clipboard + QStringLiteral("/1DDE8C2C-9B6A-4D3B-9E42-5B8E1C6A1F00.image")));
        }
        WorkImports::removeLeftoverPastes();
        // The user's image is still a file, and the Clipboard path is still a link exactly when it
        // was made one.
        QVERIFY(QFileInfo(theirs).isFile());
        QCOMPARE(QFileInfo(clipboard).isSymLink(), folderIsLink);
    }

    void pastingPicksItsWorkAndSettings() {
        Work* first = fixture->workspace->newDocument();
        PageSettings before = first->currentSettings();
        before.paper = QStringLiteral("A3");
        before.count = 6;
        before.equalSize = true;
        before.cropToFill = true;
        before.automaticLayout = false;
        first->applySettings(before);
        // As if the work had been opened with these settings: still untouched.
        first->savedFingerprint = manifest(*first).fingerprint();
        // Puts a fresh 6 × 6 PNG on the clipboard; each call hands the clipboard a new QMimeData
        // that it owns.
        auto paste = [&] {
            auto* data = new QMimeData;
            data->setData(QStringLiteral("image/png"), imageBytes({6, 6}, Qt::magenta));
            QGuiApplication::clipboard()->setMimeData(data);
        };
        // A paste keeps paper and count but turns off equal size and crop-to-fill and turns on
        // automatic layout.
        PageSettings expected = before;
        expected.equalSize = false;
        expected.cropToFill = false;
        expected.automaticLayout = true;

        // An untouched work takes the paste itself; undo also brings back its settings.
        paste();
        importsOf(first).pastePhoto();
        WAIT_IDLE(first);
        QCOMPARE(fixture->workspace->documents.size(), 1);
        QCOMPARE(first->photos.size(), 1);
        QCOMPARE(first->currentSettings(), expected);
        // The undo step also brings back the settings the untouched work had before the paste.
        first->undoEdit();
        QVERIFY(first->photos.isEmpty());
        QCOMPARE(first->currentSettings(), before);
        // Redo puts the photo back, so the first work has one photo for the next step.
        first->redoEdit();

        // A work with photos hands the paste to a new work with its paper and count.
        first->applySettings(before);
        paste();
        importsOf(first).pastePhoto();
        // The new document is created synchronously by pastePhoto.
        QCOMPARE(fixture->workspace->documents.size(), 2);
        Work* second = fixture->workspace->documents[1];
        WAIT_IDLE(second);
        QCOMPARE(second->photos.size(), 1);
        QCOMPARE(second->currentSettings(), expected);
        QCOMPARE(first->photos.size(), 1);
        // The first work keeps its one photo and its settings.
        QCOMPARE(first->currentSettings(), before);

        // A busy work ignores the paste without a word.
        second->busy = true;
        paste();
        // Neither a new document nor an alert appears.
        importsOf(second).pastePhoto();
        QCOMPARE(fixture->workspace->documents.size(), 2);
        QVERIFY(fixture->alerts.isEmpty());
        second->busy = false;
    }

    void pastedFileCount_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("100") << 100;
        QTest::newRow("101") << 101;
    }
    void pastedFileCount() {
        QFETCH(int, count);
        Work* work = fixture->workspace->newDocument();
        const QString file = fixture->write(QStringLiteral("c.png"), imageBytes({3, 3}, Qt::red));
        QList<QUrl> urls;
        // The same file listed 100 or 101 times.
        for (int i = 0; i < count; ++i)
            urls.append(QUrl::fromLocalFile(file));
        auto* data = new QMimeData;
        data->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(data);
        importsOf(work).pastePhoto();
        WAIT_IDLE(work);
        // Over 100 pasted files is refused with the paste's own message, and nothing is added.
        if (count > 100) {
            QCOMPARE(fixture->shownMessages(),
                     QStringList{QStringLiteral("En fazla 100 fotoğraf yapıştırılabilir.")});
            QVERIFY(work->photos.isEmpty());
        } else {
            QCOMPARE(work->photos.size(), count);
        }
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed for the
// Q_OBJECT class in this .cpp.
QTEST_MAIN(LocalImportTest)
#include "tst_localimport.moc"
