/*
 * Checks the export-test routine against a work built from generated PNG files, and the photo
 * order the check mode uses. Each test makes a window through `testWork`, runs `exportTest` into a
 * temporary folder and then inspects what is on disk. The test counts PDF pages with the external
 * `pdfinfo` tool and reads back the JSON frame and summary text. It also checks the state the
 * window is left in: the count control, the undo stack and each photo's transform. Failure rows
 * block one output path with a folder or a link to `/dev/full` and check that the first failure
 * throws an `Error` and stops all later writes.
 */
#include "window/workwindow.h"

#include "checks/checks.h"
#include "core/error.h"
#include "core/framegeometry.h"
#include "core/testphotos.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <cerrno>
#include <cstring>

namespace {

// Runs `pdfinfo` and reads the number after "Pages:"; if the tool is missing or prints no such
// line, the empty capture converts to 0, so the comparison fails instead of the test crashing.
int pdfPageCount(const QString& file) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    info.waitForFinished();
    static const QRegularExpression pages(QStringLiteral("Pages: +(\\d+)"));
    return pages.match(QString::fromUtf8(info.readAllStandardOutput())).captured(1).toInt();
}

// The test work and its window as the check mode leaves them after importing `count` PNG files.
std::unique_ptr<WorkWindow> testWork(const QString& folder, int count) {
    auto shown = std::make_unique<WorkWindow>();
    Work& work = *shown->work;
    for (int i = 0; i < count; ++i) {
        // Each image differs in width and hue so the photos can be told apart, e.g. i = 2 gives a
        // 140 × 80 image with hue 80.
        QImage image(120 + 10 * i, 80, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(40 * i, 160, 200));
        const QString file = folder + QStringLiteral("/%1.png").arg(i);
        image.save(file, "PNG");
        work.photos.append(Photo::read(file, QStringLiteral("%1.png").arg(i)));
    }
    work.refresh();
    return shown;
}

QString readText(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

// Listed in `QDir::Name` order, not by count: after "A4-1", '0' < '2' < 'l', so "10lu" and "12lu"
// sort before "1lu".
const QStringList layoutFiles = {
    QStringLiteral("A4-10lu.pdf"), QStringLiteral("A4-12lu.pdf"), QStringLiteral("A4-1lu.pdf"),
    QStringLiteral("A4-3lu.pdf"),  QStringLiteral("A4-4lu.pdf"),  QStringLiteral("A4-5lu.pdf"),
    QStringLiteral("A4-7lu.pdf"),  QStringLiteral("A4-8lu.pdf"),  QStringLiteral("A4-9lu.pdf"),
};

} // namespace

class ExportTestTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    // The rows fix the rules: only a lower-case ".png" suffix counts, capitals sort before lower
    // case, digits compare as text, hidden files stay, and composed and decomposed "é" compare
    // equal.
    void photosAreTakenInNameOrder_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("photos");
        QTest::newRow("capitals-first-png-only")
            << QStringList{"b.png", "A.png", "a.PNG", "10.png"} << QStringList{"10.png", "A.png", "b.png"};
        QTest::newRow("digits-as-text")
            << QStringList{"2.png", "10.png", "1.png"} << QStringList{"1.png", "10.png", "2.png"};
        QTest::newRow("hidden-and-other-files")
            << QStringList{"notes.txt", ".gizli.png", "c.png.txt", "x.png"}
            << QStringList{".gizli.png", "x.png"};
        // "é" sorts after "f" whether it is written composed or decomposed.
        QTest::newRow("canonical-composition")
            << QStringList{"f.png", QStringLiteral("e\u0301b.png"), QStringLiteral("\u00e9a.png")}
            << QStringList{"f.png", QStringLiteral("\u00e9a.png"), QStringLiteral("e\u0301b.png")};
        // Order is by code point: U+FF21 comes before U+1F600, although in UTF-16 the surrogate
        // 0xD83D is smaller than 0xFF21 and would reverse them.
        QTest::newRow("scalar-values-not-utf16")
            << QStringList{QStringLiteral("\U0001F600.png"), QStringLiteral("\uFF21.png")}
            << QStringList{QStringLiteral("\uFF21.png"), QStringLiteral("\U0001F600.png")};
    }
    void photosAreTakenInNameOrder() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, photos);
        QCOMPARE(::testPhotoOrder(entries), photos);
    }

    void writesEveryFile_data() {
        QTest::addColumn<int>("photos");
        QTest::addColumn<QList<int>>("pages"); // of A4-1lu … A4-12lu
        // With 5 photos, 1 per page gives 5 pages, 3 or 4 per page give 2, and 5 or more per page
        // give 1.
        QTest::newRow("five-photos") << 5 << QList<int>{5, 2, 2, 1, 1, 1, 1, 1, 1};
        // Even an empty work yields one page per layout PDF.
        QTest::newRow("no-photos") << 0 << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1};
    }
    void writesEveryFile() {
        QFETCH(int, photos);
        QFETCH(QList<int>, pages);
        QTemporaryDir images, parent;
        auto shown = testWork(images.path(), photos);
        Work* work = shown->work.get();
        // Records the transforms of every photo but the first, so the test can prove later that
        // the export left them unchanged.
        QList<PhotoTransform> others;
        for (qsizetype i = 1; i < work->photos.size(); ++i)
            others.append(PhotoTransform::of(work->photos[i]));
        // Two missing folder levels, one with a non-ASCII name, so `exportTest` must create the
        // whole path.
        const QString out = parent.filePath(QStringLiteral("yeni/klasör"));
        exportTest(*shown->window, out);

        // Built in `QDir::Name` order; the manual and zoom files appear only when there is a photo
        // to work on.
        QStringList expected = layoutFiles;
        if (photos > 0)
            expected << QStringLiteral("manual-frame.json") << QStringLiteral("manual-resize-move.pdf")
                     << QStringLiteral("manual-rotate.pdf");
        expected << QStringLiteral("result.txt");
        if (photos > 0)
            expected << QStringLiteral("zoom-180.pdf") << QStringLiteral("zoom-50.pdf");
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), expected);
        // Same order as the `pages` column, which differs from the order of `layoutFiles`.
        const int counts[] = {1, 3, 4, 5, 7, 8, 9, 10, 12};
        for (int i = 0; i < 9; ++i)
            QCOMPARE(pdfPageCount(out + QStringLiteral("/A4-%1lu.pdf").arg(counts[i])), pages[i]);

        QCOMPARE(
            readText(out + QStringLiteral("/result.txt")),
            QStringLiteral("Vellumo açıldı; %1 kaynak dosyadan 1/3/4/5/7/8/9/10/12 düzeninde ve %50/%180 "
                           "fotoğraf boyutuyla PDF üretildi.\n")
                .arg(photos));
        // After the export, the per-page count control reads 4 and no undo entries remain.
        QCOMPARE(shown->controls().count->currentText(), QStringLiteral("4"));
        QCOMPARE(work->undoStack()->count(), 0);
        if (photos == 0)
            return;
        // The first photo ends up selected, with no frame, zoom 1, no turns and layer 0.
        QCOMPARE(work->selectedPhoto, qint64(0));
        const Photo& first = work->photos[0];
        QVERIFY(!first.frame && first.zoom == 1 && first.quarterTurns == 0 && first.layerOrder == 0);
        for (qsizetype i = 1; i < work->photos.size(); ++i)
            QVERIFY(PhotoTransform::of(work->photos[i]) == others[i - 1]);
        // At zoom 50 the five photos still need two pages.
        QCOMPARE(pdfPageCount(out + QStringLiteral("/zoom-50.pdf")), 2);
    }

    // The start frame resized by its right handle, then moved, as the frame geometry gives it.
    void manualFrameIsTheScriptedFrame() {
        QTemporaryDir images, out;
        auto shown = testWork(images.path(), 2);
        Work* work = shown->work.get();
        exportTest(*shown->window, out.path());
        QFile file(out.filePath(QStringLiteral("manual-frame.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The frame file must be compact JSON, with no spaces or line breaks.
        QVERIFY(!bytes.contains(' ') && !bytes.contains('\n'));
        const QJsonObject frame = QJsonDocument::fromJson(bytes).object();
        // `QJsonObject::keys` returns the keys sorted, so this also requires exactly these four.
        QCOMPARE(frame.keys(), QStringList({"height", "width", "x", "y"}));

        const QSizeF sheet = work->paperSize();
        // The expected frame is photo 0's automatic frame, resized through handle 3 by 40 to the
        // right, then moved by (20, 15), both limited to the sheet size.
        const QRectF expected = movedFrame(resizedFrame(work->autoFrame(0), 3, QPointF(40, 0), sheet, true),
                                           QPointF(20, 15), sheet);
        QCOMPARE(frame[QStringLiteral("x")].toDouble(), expected.x());
        QCOMPARE(frame[QStringLiteral("y")].toDouble(), expected.y());
        QCOMPARE(frame[QStringLiteral("width")].toDouble(), expected.width());
        QCOMPARE(frame[QStringLiteral("height")].toDouble(), expected.height());
    }

    void firstErrorEndsTheTest_data() {
        QTest::addColumn<QString>("blocked"); // a folder standing where this file is written
        QTest::addColumn<bool>("full");       // ... or a link to a device where every write fails
        QTest::addColumn<bool>("deleteImage");
        QTest::addColumn<QString>("message"); // empty: the system's description
        QTest::addColumn<QStringList>("written");
        // Blocking A4-3lu leaves only A4-1lu, so the layout PDFs are written in count order and
        // the first failure stops the rest.
        QTest::newRow("layout-pdf") << QStringLiteral("A4-3lu.pdf") << false << false
                                    << QStringLiteral("PDF baskı denemesi başarısız.")
                                    << QStringList{QStringLiteral("A4-1lu.pdf")};
        // A failure at zoom-50 comes after all nine layout files.
        QTest::newRow("later-pdf") << QStringLiteral("zoom-50.pdf") << false << false
                                   << QStringLiteral("PDF üretilemedi.") << layoutFiles;
        QTest::newRow("layout-pdf-device-full")
            << QStringLiteral("A4-3lu.pdf") << true << false
            << QStringLiteral("PDF baskı denemesi başarısız.") << QStringList{QStringLiteral("A4-1lu.pdf")};
        // The manual PDF comes after both zoom PDFs.
        QTest::newRow("manual-pdf-device-full")
            << QStringLiteral("manual-resize-move.pdf") << true << false << QStringLiteral("PDF üretilemedi.")
            << (QStringList(layoutFiles) << QStringLiteral("zoom-50.pdf") << QStringLiteral("zoom-180.pdf"));
        // An empty `blocked` with `deleteImage` set removes the second source image instead of
        // blocking a path.
        QTest::newRow("unreadable-image")
            << QString() << false << true << QStringLiteral("Kaynak dosya baskı için açılamadı.")
            << QStringList{QStringLiteral("A4-1lu.pdf")};
        // A folder at result.txt gives a system error; no file is required to exist afterwards.
        QTest::newRow("summary-file")
            << QStringLiteral("result.txt") << false << false << QString() << QStringList();
    }
    void firstErrorEndsTheTest() {
        QFETCH(QString, blocked);
        QFETCH(bool, full);
        QFETCH(bool, deleteImage);
        QFETCH(QString, message);
        QFETCH(QStringList, written);
        QTemporaryDir images, out;
        auto shown = testWork(images.path(), 2);
        Work* work = shown->work.get();
        // On Linux every write to `/dev/full` fails, so the symbolic link makes that one output
        // fail while the path itself can be opened.
        if (full)
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), out.filePath(blocked)));
        else if (!blocked.isEmpty())
            QVERIFY(QDir(out.path()).mkdir(blocked));
        if (deleteImage)
            QVERIFY(QFile::remove(work->photos[1].file));
        try {
            exportTest(*shown->window, out.path());
            // Reached only if no `Error` was thrown.
            QFAIL("the export test succeeded");
        } catch (const Error& error) {
            if (message.isEmpty())
                QVERIFY(!error.description().isEmpty());
            else
                QCOMPARE(error.description(), message);
        }
        for (const QString& name : std::as_const(written))
            QVERIFY2(QFileInfo(out.filePath(name)).isFile(), qPrintable(name));
        // The summary is never written when the run fails.
        QVERIFY(!QFileInfo(out.filePath(QStringLiteral("result.txt"))).isFile());
        // Nothing after a failed PDF was written.
        if (!message.isEmpty())
            QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("manual-frame.json"))));
    }

    void folderThatCannotBeMadeIsASystemError() {
        QTemporaryDir parent;
        // A plain file named "dosya" that is then used as a folder in the output path.
        QFile blocker(parent.filePath(QStringLiteral("dosya")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto shown = testWork(parent.path(), 0);
        try {
            // Creating a folder under a regular file fails with ENOTDIR, and the error carries the
            // system text for that code.
            exportTest(*shown->window, blocker.fileName() + QStringLiteral("/çıktı"));
            QFAIL("the folder was made");
        } catch (const Error& error) {
            QCOMPARE(error.description(), QString::fromLocal8Bit(strerror(ENOTDIR)));
        }
    }
};

QTEST_MAIN(ExportTestTest)
#include "tst_exporttest.moc"
