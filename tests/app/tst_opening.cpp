/*
 * Checks, with Qt Test, that opening a work sets up its session folder and window, and how
 * runCheckArguments reacts to command-line patterns. initTestCase fills one temporary folder with
 * three PNGs and a text file, and that folder is shared by every test function. init and cleanup
 * give each function fresh Seams, whose recorded alerts alerts() flattens to "message|text"
 * strings. The argument tests run each pattern against a new WorkWindow's work, with runners that
 * record or throw. They then compare the imported titles, the runner calls, the alerts and the
 * status line.
 */
#include "seams.h"
#include "testsupport.h"
#include "window/workwindow.h"
#include "app/workspace.h"
#include "core/jsonread.h"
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

// Fills a 40 × 30 image with one colour, and argumentBranches later checks the width of 40 on each
// imported photo. A failed save records a test failure but returns only from this helper.
void writePng(const QString& path, QColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

// A failed open records a failure and returns from this helper only, so the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps the work's order, so a comparison with {"a.png", "b.png"} also checks the import order.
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
    // Stays -1 unless the export runner ran, and it is compared only in rows that expect an
    // export.
    qsizetype photosAtExport = -1;
};

} // namespace

class OpeningTest : public QObject {
    Q_OBJECT

    HermeticStorage storage;
    // Kept for the whole run and filled once, so every test function reads the same files.
    QTemporaryDir photos;
    // Optional, so that init and cleanup can build and drop a fresh instance around each test
    // function.
    std::optional<Seams> seams;

    // The alerts shown so far, each as its message and its text.
    QStringList alerts() const {
        QStringList shown;
        for (const dialogs::Alert& alert : seams->alerts)
            shown.append(alert.message + QLatin1Char('|') + alert.informativeText);
        return shown;
    }

    QString photoFolder() const { return photos.path(); }

    // Builds an argument list from a pattern, e.g. {"--test-photos", "$PHOTOS"} becomes {program
    // path, "--test-photos", photo folder}. The prepended entry takes the place of the program
    // name.
    QStringList arguments(QStringList pattern) const {
        pattern.replaceInStrings(QStringLiteral("$PHOTOS"), photoFolder());
        pattern.prepend(QStringLiteral("/opt/Vellumo.app/bin/Layvo"));
        return pattern;
    }

    // Both lambdas capture work and calls by reference, so both must outlive the returned runners.
    // The export lambda stores the photo count at the moment it is called, and this shows whether
    // the import had finished first.
    CheckRunners recorders(Work& work, Calls& calls) {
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
        // The files are written out of name order. The expected rows list only a.png and then
        // b.png, so neither c.PNG nor notes.txt may appear, and the order comes from the names,
        // not from the writing.
        writePng(photos.filePath(QStringLiteral("b.png")), Qt::blue);
        writePng(photos.filePath(QStringLiteral("a.png")), Qt::red);
        writePng(photos.filePath(QStringLiteral("c.PNG")), Qt::green);
        writeFile(photos.filePath(QStringLiteral("notes.txt")), "not a photo");
    }

    void init() { seams.emplace(); }
    void cleanup() { seams.reset(); }

    void openingMakesTheSessionFolderAndShowsTheWindow() {
        Workspace workspace;
        Work& work = *workspace.newDocument();
        DocumentWindow* window = workspace.windowOf(work);
        // The session's Assets folder is expected under the storage's Sessions folder, named by
        // the UUID text of the work's session.
        const QString assets = storage.path() + QStringLiteral("/Sessions/") +
                               jsonread::uuidText(work.sessionID) + QStringLiteral("/Assets");
        QVERIFY(QFileInfo(assets).isDir());
        QCOMPARE(work.temporary(), assets);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(alerts().isEmpty());
        // Translated after the first synchronisation, so its texts are translated too.
        QCOMPARE(window->controls().selectedName->text(), QStringLiteral("Add or select a photo"));
        // The empty work counts as saved from the start.
        QCOMPARE(window->controls().saveStatus->text(), QStringLiteral("New project"));
        QVERIFY(work.savedFingerprint);
        QVERIFY(!isDirty(work));
        QStringList buttons;
        for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
            buttons.append(button->text());
        QVERIFY(buttons.contains(QStringLiteral("Save")));
        // This button is expected to keep its untranslated text, even though the run asks for
        // English.
        QVERIFY(buttons.contains(QStringLiteral("＋ Fotoğraf seç")));
    }

    void blockedSessionFolderStopsQuietly() {
        Workspace workspace;
        const QUuid sessionID = QUuid::createUuid();
        const QString session =
            storage.path() + QStringLiteral("/Sessions/") + jsonread::uuidText(sessionID);
        QVERIFY(QDir().mkpath(session));
        // A plain file at the Assets path keeps that folder from being made, so the work gets no
        // window and no alert is shown.
        writeFile(session + QStringLiteral("/Assets"), "a file in the way");
        Work& work = *workspace.newDocument(sessionID);
        QVERIFY(!workspace.windowOf(work));
        QVERIFY(alerts().isEmpty());
    }

    // The rows cover the following cases: a flag with no value after it does nothing, an export
    // without an import does nothing, --test-photos wins over --layout-check, only the first
    // --layout-check counts, and an unknown --test- flag does nothing.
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
        QTest::newRow("export flag last") << QStringList{"--test-photos", "$PHOTOS", "--export-test"} << ab
                                          << QStringList() << QStringList();
        QTest::newRow("export alone")
            << QStringList{"--export-test", "/tmp/out"} << QStringList() << QStringList() << QStringList();
        QTest::newRow("test photos last, layout check")
            << QStringList{"--layout-check", "/tmp/report.txt", "--test-photos"} << QStringList()
            << QStringList() << QStringList{"/tmp/report.txt"};
        QTest::newRow("test photos win over layout check")
            << QStringList{"--test-photos", "$PHOTOS", "--layout-check", "/tmp/report.txt"} << ab
            << QStringList() << QStringList();
        QTest::newRow("layout flag last")
            << QStringList{"--layout-check"} << QStringList() << QStringList() << QStringList();
        QTest::newRow("first occurrence counts")
            << QStringList{"--layout-check", "/tmp/first.txt", "--layout-check", "/tmp/second.txt"}
            << QStringList() << QStringList() << QStringList{"/tmp/first.txt"};
        QTest::newRow("mode switch only")
            << QStringList{"--test-anything"} << QStringList() << QStringList() << QStringList();
    }
    void argumentBranches() {
        QFETCH(QStringList, pattern);
        QFETCH(QStringList, imported);
        QFETCH(QStringList, exports);
        QFETCH(QStringList, audits);
        WorkWindow shown;
        Work& work = *shown.work;
        // The import copies photos into this folder, so it must exist before the arguments run.
        QVERIFY(QDir().mkpath(work.temporary()));
        const QString startText = shown.controls().status->text();
        Calls calls;
        runCheckArguments(work, arguments(pattern), recorders(work, calls));

        QCOMPARE(titles(work.photos), imported);
        QCOMPARE(calls.exports, exports);
        QCOMPARE(calls.audits, audits);
        QVERIFY(alerts().isEmpty());
        if (!exports.isEmpty())
            QCOMPARE(calls.photosAtExport, imported.size()); // the export follows the import
        // When nothing is imported, the status line must still read exactly as it did before the
        // call.
        if (imported.isEmpty()) {
            QCOMPARE(shown.controls().status->text(), startText);
            return;
        }
        QCOMPARE(shown.controls().status->text(),
                 QStringLiteral("Deneme görselleri · Kaynak dosyalardan baskı önizlemesi"));
        QCOMPARE(shown.controls().galleryCount->text(), QString::number(imported.size())); // refreshed
        QCOMPARE(work.selectedPhoto, 0);
        // Each photo reads the work's own copy, named by a new upper-case UUID.
        static const QRegularExpression copyName(
            QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.image$"));
        for (const Photo& photo : std::as_const(work.photos)) {
            QCOMPARE(QFileInfo(photo.file).absolutePath(), work.temporary());
            QVERIFY2(copyName.match(QFileInfo(photo.file).fileName()).hasMatch(), qPrintable(photo.file));
            QCOMPARE(photo.width, 40);
        }
        // The file count in the folder must equal the number of photos, so no copies are left
        // over.
        QCOMPARE(QDir(work.temporary()).entryList(QDir::Files).size(), imported.size());
    }

    // Failures: an alert for the import and the export, the status line for the layout check.
    void failures_data() {
        QTest::addColumn<QStringList>("pattern");
        QTest::addColumn<QString>("brokenFile");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<QString>("status");
        // A null string means the status line is expected to stay as it was, as failures()
        // compares it with startText in that case.
        const QString unchanged;
        QTest::newRow("missing folder")
            << QStringList{"--test-photos", "$PHOTOS/missing"} << QString()
            << QStringLiteral("Vellumo|No such file or directory") << QStringList() << unchanged;
        // aa.png sorts between a.png and b.png, so a.png is read and kept and the import stops at
        // the broken file. The trailing '*' asks for a prefix match only.
        QTest::newRow("unreadable image")
            << QStringList{"--test-photos", "$PHOTOS", "--export-test", "/tmp/out"}
            << QStringLiteral("aa.png") << QStringLiteral("Vellumo|*") << QStringList{QStringLiteral("a.png")}
            << unchanged;
        // The import succeeds and then the export throws, so both photos and the import's status
        // line stay.
        QTest::newRow("export fails")
            << QStringList{"--test-photos", "$PHOTOS", "--export-test", "/tmp/out"} << QString()
            << QStringLiteral("Vellumo|export failed")
            << QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}
            << QStringLiteral("Deneme görselleri · Kaynak dosyalardan baskı önizlemesi");
        // A failing layout check shows its message in the status line and raises no alert.
        QTest::newRow("layout check fails") << QStringList{"--layout-check", "/tmp/report.txt"} << QString()
                                            << QString() << QStringList() << QStringLiteral("audit failed");
    }
    void failures() {
        QFETCH(QStringList, pattern);
        QFETCH(QString, brokenFile);
        QFETCH(QString, alert);
        QFETCH(QStringList, imported);
        QFETCH(QString, status);
        // The broken file is written just for this row and removed again after the call, so later
        // rows see only the original files.
        if (!brokenFile.isEmpty())
            writeFile(photos.filePath(brokenFile), "this is not an image");
        WorkWindow shown;
        Work& work = *shown.work;
        QVERIFY(QDir().mkpath(work.temporary()));
        const QString startText = shown.controls().status->text();
        Calls calls;
        // The export runner records its folder before throwing, so an empty calls.exports proves
        // that the export was never reached.
        const CheckRunners failing = {[&](const QString& folder) {
                                          calls.exports.append(folder);
                                          throw issue(QStringLiteral("export failed"));
                                      },
                                      [](const QString&) { throw issue(QStringLiteral("audit failed")); }};
        runCheckArguments(work, arguments(pattern), failing);
        if (!brokenFile.isEmpty())
            QFile::remove(photos.filePath(brokenFile));

        QCOMPARE(titles(work.photos), imported);
        QCOMPARE(shown.controls().status->text(), status.isEmpty() ? startText : status);
        if (alert.isEmpty()) {
            QVERIFY(alerts().isEmpty());
        } else {
            QCOMPARE(alerts().size(), 1);
            // For a pattern ending in '*', e.g. one of 9 characters, the alert must start with its
            // first 8 characters and be at least 10 long, so some text must follow the prefix.
            if (alert.endsWith(QLatin1Char('*')))
                QVERIFY2(alerts().first().startsWith(alert.chopped(1)) && alerts().first().size() > alert.size(),
                         qPrintable(alerts().first()));
            else
                QCOMPARE(alerts().first(), alert);
        }
        if (!brokenFile.isEmpty()) {
            // The photos read before the failure stay, but the window was not refreshed.
            QCOMPARE(shown.controls().galleryCount->text(), QStringLiteral("0"));
            QVERIFY(calls.exports.isEmpty());
        }
    }
};

QTEST_MAIN(OpeningTest)
#include "tst_opening.moc"
