/*
 * Tests the controller's startup and its command-line check modes. initTestCase switches the texts
 * to English and installs a dialog handler that records each alert as "message|informative text"
 * instead of showing it. It also writes three small PNGs and a text file into a temporary folder
 * that every test shares. cleanupTestCase restores the previous handler, and init empties the
 * record before each test. The tests drive runCheckArguments with arguments built from patterns,
 * and recording runners note which export folders and audit files were asked for. Data rows pin
 * down which flag wins, what a flag missing its value does, and how failures reach the alerts or
 * the status line.
 */
#include "testsupport.h"
#include "core/jsonread.h"
#include "editor/controller.h"
#include "platform/dialogs.h"
#include "window/checkmode.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each test image is 40 × 30 pixels, which is the width argumentBranches expects on every imported
// photo.
void writePng(const QString& path, QColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    // On failure QVERIFY returns only from this helper, so the calling test still runs on and
    // fails later at its own checks.
    QVERIFY(image.save(path, "PNG"));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps the photos' order, so comparing against a list also checks the import order.
QStringList titles(const QList<Photo>& photos) {
    QStringList result;
    for (const Photo& photo : photos)
        result.append(photo.title);
    return result;
}

// What the checks were asked to do, and how many photos the work held at that moment.
struct Calls {
    QStringList exports;
    QStringList audits;
    // Stays -1 unless the export runner is called, which separates an export that never ran from
    // one that ran with no photos.
    qsizetype photosAtExport = -1;
};

} // namespace

class OpeningTest : public QObject {
    Q_OBJECT

    HermeticStorage storage;
    QTemporaryDir photos;
    QStringList alerts;
    dialogs::Handler previousHandler;

    QString photoFolder() const { return photos.path(); }

    // $PHOTOS is swapped for the temporary folder. A program path goes in front, as on a real
    // command line, so the flags follow it.
    QStringList arguments(QStringList pattern) const {
        pattern.replaceInStrings(QStringLiteral("$PHOTOS"), photoFolder());
        pattern.prepend(QStringLiteral("/opt/Vellumo.app/bin/Layvo"));
        return pattern;
    }

    // Both lambdas capture work and calls by reference, so the runners must not be used after the
    // test function that owns them returns.
    CheckRunners recorders(Controller& work, Calls& calls) {
        return {[&](const QString& folder) {
                    calls.exports.append(folder);
                    calls.photosAtExport = work.photos.size();
                },
                [&](const QString& file) { calls.audits.append(file); }};
    }

private slots:
    void initTestCase() {
        // English: the window's static texts are translated once it is built and synchronised.
        qputenv("VELLUMO_LANG", "en");
        // Returns 0 as the chosen button. The previous handler is kept so cleanupTestCase can put
        // it back.
        previousHandler = dialogs::setHandler([this](const dialogs::Alert& alert) {
            alerts.append(alert.message + QLatin1Char('|') + alert.informativeText);
            return 0;
        });
        // Written in the order b, a, c.PNG, yet the rows expect only a.png then b.png. The import
        // must therefore order by name and take neither the upper-case extension nor notes.txt.
        writePng(photos.filePath(QStringLiteral("b.png")), Qt::blue);
        writePng(photos.filePath(QStringLiteral("a.png")), Qt::red);
        writePng(photos.filePath(QStringLiteral("c.PNG")), Qt::green);
        writeFile(photos.filePath(QStringLiteral("notes.txt")), "not a photo");
    }

    void cleanupTestCase() { dialogs::setHandler(previousHandler); }

    void init() { alerts.clear(); }

    // A full launch creates the session's Assets folder under the test storage and uses it as the
    // work's temporary folder.
    void openingMakesTheSessionFolderAndShowsTheWindow() {
        Controller work;
        work.applicationDidFinishLaunching();
        const QString assets = storage.path() + QStringLiteral("/Sessions/") +
                               jsonread::uuidText(work.sessionID) + QStringLiteral("/Assets");
        QVERIFY(QFileInfo(assets).isDir());
        QCOMPARE(work.temporary(), assets);
        QVERIFY(work.window);
        QVERIFY(work.window->isVisible());
        QVERIFY(alerts.isEmpty());
        // Translated after the first synchronisation, so its texts are translated too.
        QCOMPARE(work.selectedName->text(), QStringLiteral("Add or select a photo"));
        // The empty work counts as saved from the start.
        QCOMPARE(work.saveStatus->text(), QStringLiteral("New project"));
        // A fingerprint is taken at launch, so an untouched work is not dirty.
        QVERIFY(work.savedFingerprint);
        QVERIFY(!work.isDirty());
        QStringList buttons;
        for (const QAbstractButton* button : work.window->findChildren<QAbstractButton*>())
            buttons.append(button->text());
        QVERIFY(buttons.contains(QStringLiteral("Save")));
        QVERIFY(buttons.contains(QStringLiteral("＋ Fotoğraf seç")));
    }

    // A plain file named Assets blocks the session folder. Launching must then end without a
    // window and without an alert.
    void blockedSessionFolderStopsQuietly() {
        Controller work;
        const QString session =
            storage.path() + QStringLiteral("/Sessions/") + jsonread::uuidText(work.sessionID);
        QVERIFY(QDir().mkpath(session));
        writeFile(session + QStringLiteral("/Assets"), "a file in the way");
        work.applicationDidFinishLaunching();
        QVERIFY(!work.window);
        QVERIFY(alerts.isEmpty());
    }

    // Each row gives the arguments, the photo titles expected in the work, and the folders and
    // files the export and audit runners should receive.
    void argumentBranches_data() {
        QTest::addColumn<QStringList>("pattern");
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<QStringList>("exports");
        QTest::addColumn<QStringList>("audits");
        const QStringList ab = {QStringLiteral("a.png"), QStringLiteral("b.png")};
        QTest::newRow("test photos") << QStringList{"--test-photos", "$PHOTOS"} << ab << QStringList()
                                     << QStringList();
        QTest::newRow("test photos then export")
            << QStringList{"--test-photos", "$PHOTOS", "--export-test", "/tmp/out"} << ab
            << QStringList{"/tmp/out"} << QStringList();
        // A flag with no value after it imports as usual and asks for no export.
        QTest::newRow("export flag last") << QStringList{"--test-photos", "$PHOTOS", "--export-test"} << ab
                                          << QStringList() << QStringList();
        // Without test photos the export flag does nothing.
        QTest::newRow("export alone")
            << QStringList{"--export-test", "/tmp/out"} << QStringList() << QStringList() << QStringList();
        // --test-photos with no folder after it imports nothing, so the layout check still runs.
        QTest::newRow("test photos last, layout check")
            << QStringList{"--layout-check", "/tmp/report.txt", "--test-photos"} << QStringList()
            << QStringList() << QStringList{"/tmp/report.txt"};
        // Once test photos are imported, the layout check is not run.
        QTest::newRow("test photos win over layout check")
            << QStringList{"--test-photos", "$PHOTOS", "--layout-check", "/tmp/report.txt"} << ab
            << QStringList() << QStringList();
        QTest::newRow("layout flag last")
            << QStringList{"--layout-check"} << QStringList() << QStringList() << QStringList();
        // Only the first layout check flag is used.
        QTest::newRow("first occurrence counts")
            << QStringList{"--layout-check", "/tmp/first.txt", "--layout-check", "/tmp/second.txt"}
            << QStringList() << QStringList() << QStringList{"/tmp/first.txt"};
        // An unknown flag that starts like a test switch changes nothing.
        QTest::newRow("mode switch only")
            << QStringList{"--test-anything"} << QStringList() << QStringList() << QStringList();
    }
    void argumentBranches() {
        QFETCH(QStringList, pattern);
        QFETCH(QStringList, imported);
        QFETCH(QStringList, exports);
        QFETCH(QStringList, audits);
        Controller work;
        // buildWindow skips the launch, so the temporary folder has to be made here before an
        // import can copy into it.
        work.buildWindow();
        QVERIFY(QDir().mkpath(work.temporary()));
        // Kept to show that a run which imports nothing leaves the status line as it was.
        const QString startText = work.status->text();
        Calls calls;
        runCheckArguments(work, arguments(pattern), recorders(work, calls));

        QCOMPARE(titles(work.photos), imported);
        QCOMPARE(calls.exports, exports);
        QCOMPARE(calls.audits, audits);
        QVERIFY(alerts.isEmpty());
        // The photo count recorded at export time equals the imported count, which proves the
        // export ran after the import, not before it.
        if (!exports.isEmpty())
            QCOMPARE(calls.photosAtExport, imported.size()); // the export follows the import
        if (imported.isEmpty()) {
            QCOMPARE(work.status->text(), startText);
            return;
        }
        QCOMPARE(work.status->text(),
                 QStringLiteral("Deneme görselleri · Kaynak dosyalardan baskı önizlemesi"));
        QCOMPARE(work.galleryCount->text(), QString::number(imported.size())); // refreshed
        QCOMPARE(work.selectedPhoto, 0);
        // Each photo reads the work's own copy, named by a new upper-case UUID.
        static const QRegularExpression copyName(
            QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.image$"));
        // Each photo must point into the work's temporary folder, not at the source image.
        for (const Photo& photo : std::as_const(work.photos)) {
            QCOMPARE(QFileInfo(photo.file).absolutePath(), work.temporary());
            QVERIFY2(copyName.match(QFileInfo(photo.file).fileName()).hasMatch(), qPrintable(photo.file));
            QCOMPARE(photo.width, 40);
        }
        // One copied file per imported photo, so no stray or duplicate copies are left.
        QCOMPARE(QDir(work.temporary()).entryList(QDir::Files).size(), imported.size());
    }

    // Failures: an alert for the import and the export, the status line for the layout check.
    void failures_data() {
        QTest::addColumn<QStringList>("pattern");
        QTest::addColumn<QString>("brokenFile");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<QString>("status");
        const QString unchanged;
        QTest::newRow("missing folder")
            << QStringList{"--test-photos", "$PHOTOS/missing"} << QString()
            << QStringLiteral("Vellumo|No such file or directory") << QStringList() << unchanged;
        // aa.png sorts between a.png and b.png, so a.png is read, the broken file fails, and b.png
        // and the export never run. The trailing * accepts any informative text after the prefix.
        QTest::newRow("unreadable image")
            << QStringList{"--test-photos", "$PHOTOS", "--export-test", "/tmp/out"}
            << QStringLiteral("aa.png") << QStringLiteral("Vellumo|*") << QStringList{QStringLiteral("a.png")}
            << unchanged;
        // The import succeeds, so the status line keeps the import's text while the thrown export
        // message becomes the alert.
        QTest::newRow("export fails")
            << QStringList{"--test-photos", "$PHOTOS", "--export-test", "/tmp/out"} << QString()
            << QStringLiteral("Vellumo|export failed")
            << QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}
            << QStringLiteral("Deneme görselleri · Kaynak dosyalardan baskı önizlemesi");
        QTest::newRow("layout check fails") << QStringList{"--layout-check", "/tmp/report.txt"} << QString()
                                            << QString() << QStringList() << QStringLiteral("audit failed");
    }
    void failures() {
        QFETCH(QStringList, pattern);
        QFETCH(QString, brokenFile);
        QFETCH(QString, alert);
        QFETCH(QStringList, imported);
        QFETCH(QString, status);
        // The broken file is written into the shared folder and removed right after the run, so
        // later rows and tests see only the original files.
        if (!brokenFile.isEmpty())
            writeFile(photos.filePath(brokenFile), "this is not an image");
        Controller work;
        work.buildWindow();
        QVERIFY(QDir().mkpath(work.temporary()));
        const QString startText = work.status->text();
        Calls calls;
        // The export runner records its folder before throwing, so the test can tell whether it
        // was reached at all.
        const CheckRunners failing = {[&](const QString& folder) {
                                          calls.exports.append(folder);
                                          throw issue(QStringLiteral("export failed"));
                                      },
                                      [](const QString&) { throw issue(QStringLiteral("audit failed")); }};
        runCheckArguments(work, arguments(pattern), failing);
        if (!brokenFile.isEmpty())
            QFile::remove(photos.filePath(brokenFile));

        QCOMPARE(titles(work.photos), imported);
        QCOMPARE(work.status->text(), status.isEmpty() ? startText : status);
        if (alert.isEmpty()) {
            QVERIFY(alerts.isEmpty());
        } else {
            QCOMPARE(alerts.size(), 1);
            // A trailing asterisk asks for the same prefix plus some non-empty text. The exact
            // wording comes from the image reader.
            if (alert.endsWith(QLatin1Char('*')))
                QVERIFY2(alerts.first().startsWith(alert.chopped(1)) && alerts.first().size() > alert.size(),
                         qPrintable(alerts.first()));
            else
                QCOMPARE(alerts.first(), alert);
        }
        if (!brokenFile.isEmpty()) {
            // The photos read before the failure stay, but the window was not refreshed.
            QCOMPARE(work.galleryCount->text(), QStringLiteral("0"));
            QVERIFY(calls.exports.isEmpty());
        }
    }
};

QTEST_MAIN(OpeningTest)
#include "tst_opening.moc"
