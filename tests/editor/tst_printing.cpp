/*
 * Tests the editor's printing path from beginning to end: the print canvas and its page geometry,
 * the printer description built from the work's settings, the quality question, the print dialog
 * and the progress panel, and the PDF that results. Most tests replace the person with seams:
 * PrintAnswer fills in the print dialog and answers alerts, and PanelWatch records the progress
 * panel. Each PDF is then checked with the pdfimages tool and with helpers that measure pages and
 * render them. Failed writes are forced with a file size limit, /dev/full, a missing folder or a
 * folder in place of a file. These tests check that the status line is cleared, that the right
 * alert is raised and that no partial file is left.
 */
#include "fusedisk.h"
#include "printfixture.h"
#include "procstatus.h"
#include "seams.h"
#include "shownwork.h"
#include "smalldisk.h"
#include "testsupport.h"

#include "core/filewrite.h"
#include "core/framegeometry.h"
#include "editor/pagecanvas.h"
#include "editor/printing.h"
#include "platform/memory.h"
#include "platform/printdialog.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <sys/stat.h>

namespace {

// A photo read from a real file with smooth content, so compression behaves as with photos.
Photo writtenPhoto(const QString& folder, QSize size) {
    // A gradient rather than a flat colour, so PNG and PDF compression meet varied pixels as they
    // would in a real photo.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, Qt::darkCyan);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    // The random number keeps photos of equal size in separate files within the same folder.
    const QString file =
        folder + QStringLiteral("/%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(rand());
    image.save(file, "PNG");
    return Photo::read(file, QStringLiteral("foto.png"));
}

// One row of the pdfimages listing: the pixel size stored in the PDF and the resolution at which
// it is placed on the page.
struct EmbeddedImage {
    QSize pixels;
    double ppi = 0; // the lower of the two directions
};

// Runs pdfimages -list on the file and keeps only the rows whose type column reads image, so masks
// and other entries are not counted as pictures.
QList<EmbeddedImage> pdfImages(const QString& file) {
    QList<EmbeddedImage> images;
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split(u'\n');
    // The first two lines of the listing are its column heading and a rule line.
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        // Columns 3 and 4 hold width and height and columns 12 and 13 hold the x and y ppi, so a
        // shorter row (a blank last line, for one) is skipped.
        if (f.size() >= 14 && f[2] == QLatin1String("image"))
            images.append({QSize(f[3].toInt(), f[4].toInt()), std::min(f[12].toDouble(), f[13].toDouble())});
    }
    return images;
}

// Answers the print dialog instead of a person: saves to `file`, or cancels when it is empty.
// Alerts are answered by `alert`, or with their first button, and kept in `seams.alerts`.
struct PrintAnswer {
    // How many times the print dialog was opened; tests compare this with 0 or 1 to tell whether
    // printing got past its early checks.
    int shown = 0;
    Seams seams;
    // The dialog handler captures this, so a PrintAnswer must stay where it was built for as long
    // as its seams are in use. A from of 0 leaves the printer's range as it is, which prints every
    // page; a positive from selects the pages from to to.
    explicit PrintAnswer(const QString& file, int from = 0, int to = 0, dialogs::Handler alert = {})
        : seams(Seams::Answers{std::move(alert), {}, {}, [this, file, from, to](QPrinter& printer) {
                                   ++shown;
                                   // An empty file name stands for pressing Cancel, so the
                                   // printing code sees the dialog decline.
                                   if (file.isEmpty())
                                       return false;
                                   printer.setOutputFormat(QPrinter::PdfFormat);
                                   printer.setOutputFileName(file);
                                   // QPrinter page numbers start at 1, which is why 0 can serve as
                                   // "all pages".
                                   if (from > 0) {
                                       printer.setPrintRange(QPrinter::PageRange);
                                       printer.setFromTo(from, to);
                                   }
                                   return true;
                               }}) {}
};

// The alerts other than the quality question, which is answered with "Devam et".
QList<dialogs::Alert> failures(const PrintAnswer& answer) {
    // Works on a copy of the recorded alerts, so the answer's own list stays complete.
    QList<dialogs::Alert> shown = answer.seams.alerts;
    shown.removeIf(
        [](const dialogs::Alert& alert) { return alert.message == QStringLiteral("Baskı kalitesi"); });
    return shown;
}

// What the progress panel showed the first time it was painted.
struct PanelWatch : QObject {
    // Set on the first paint only, so later progress updates do not overwrite what the panel
    // showed when it first appeared.
    bool painted = false;
    int value = -1;
    QString label;
    QStringList buttons;
    // Installed on the application, so it sees paint events of a progress dialog created anywhere
    // during the test; the destructor removes it before the watch goes away.
    PanelWatch() { qApp->installEventFilter(this); }
    ~PanelWatch() override { qApp->removeEventFilter(this); }
    // Reads the value, label and button texts at the moment of the first paint, which is what a
    // person would have seen first.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* panel = qobject_cast<QProgressDialog*>(object);
        if (panel && event->type() == QEvent::Paint && !painted) {
            painted = true;
            value = panel->value();
            label = panel->labelText();
            for (const QPushButton* button : panel->findChildren<QPushButton*>())
                buttons.append(button->text());
        }
        // Returning false lets every event through, so the panel paints as it would without the
        // watch.
        return false;
    }
};

} // namespace

// Lets FuseDisk::Kind values travel in QTest data columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(FuseDisk::Kind)

class PrintingTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;
    // One temporary folder for the whole test case, holding the generated photos and most of the
    // PDFs; it is removed when the test object is destroyed.
    QTemporaryDir files;

private slots:
    void initTestCase() { prepareMemory(); } // as the program starts

    // Five photos at four per page need two pages. An empty work still gets one page, so the
    // canvas never has a height of zero.
    void printCanvasPaginatesItself_data() {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("pages");
        QTest::newRow("five-at-four") << 5 << 2;
        QTest::newRow("four-at-four") << 4 << 1;
        QTest::newRow("empty") << 0 << 1;
    }
    // The print canvas is as tall as its pages stacked one under another, rounded up to whole
    // units. Page numbers start at 1: page n spans from (n − 1) × 297 mm down to n × 297 mm, and
    // pages 0 and pages + 1 have no rectangle. A plain screen PageCanvas with the same owner
    // reports no page range, so only the print view can be paginated.
    void printCanvasPaginatesItself() {
        QFETCH(int, photos);
        QFETCH(int, pages);
        auto work = shownGridWork(photos, -1);
        const auto canvas = printView(*work);
        const double width = 210 * mm, height = 297 * mm;
        QCOMPARE(canvas->height(), int(std::ceil(height * pages)));
        PageRange range;
        QVERIFY(printPageRange(*canvas, range));
        QCOMPARE(range.location, qint64(1));
        QCOMPARE(range.length, qint64(pages));
        QVERIFY(sameRect(printPageRect(*canvas, pages), QRectF(0, (pages - 1) * height, width, height)));
        QVERIFY(printPageRect(*canvas, pages + 1).isNull());
        QVERIFY(printPageRect(*canvas, 0).isNull());
        // Even the last page's rectangle maps to the sheet origin, so every page is drawn from its
        // own top-left corner.
        QCOMPARE(printSheetOrigin(*canvas, printPageRect(*canvas, pages)), QPointF(0, 0));

        PageCanvas screen;
        screen.owner = work.get();
        QVERIFY(!printPageRange(screen, range));
    }

    // Each row gives the work's paper and orientation, the page size id Qt should report and the
    // full sheet in millimetres, with the sides swapped when landscape.
    void printDescriptionIsThePaperWithoutMargins_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QPageSize::PageSizeId>("id");
        QTest::addColumn<QSizeF>("millimetres");
        QTest::newRow("a4") << QStringLiteral("A4") << false << QPageSize::A4 << QSizeF(210, 297);
        QTest::newRow("a4-landscape") << QStringLiteral("A4") << true << QPageSize::A4 << QSizeF(297, 210);
        QTest::newRow("a3") << QStringLiteral("A3") << false << QPageSize::A3 << QSizeF(297, 420);
        QTest::newRow("a5-landscape") << QStringLiteral("A5") << true << QPageSize::A5 << QSizeF(210, 148);
    }
    // The printer matches the sheet exactly: zero margins, full-page mode and 1200 dpi, so nothing
    // is shifted or trimmed by a printable-area inset.
    void printDescriptionIsThePaperWithoutMargins() {
        QFETCH(QString, paper);
        QFETCH(bool, landscape);
        QFETCH(QPageSize::PageSizeId, id);
        QFETCH(QSizeF, millimetres);
        auto work = shownGridWork(1);
        work->settings.paper = paper;
        work->settings.horizontal = landscape;
        const auto printer = printInfo(*work);
        const QPageLayout layout = printer->pageLayout();
        QCOMPARE(layout.pageSize().id(), id);
        QCOMPARE(layout.orientation(), landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        QCOMPARE(layout.fullRect(QPageLayout::Millimeter).size(), millimetres);
        QCOMPARE(layout.margins(QPageLayout::Millimeter), QMarginsF());
        QVERIFY(printer->fullPage());
        QCOMPARE(printer->resolution(), 1200);
    }

    // Qt's own print dialog shows the work's paper and orientation, and "Print to File (PDF)"
    // writes the work's sheets whole, to their right edge. Another paper chosen there takes the
    // whole sheet, turned or shrunk to fit, and the status line names that paper and the scale.
    void printDialogWritesTheWorksSheets_data() {
        // Columns: the work's paper and orientation, whether it uses the covers template, the
        // paper id the dialog should show, what the test changes in the dialog (-1 changes
        // nothing), the expected PDF page size in points, whether the page should arrive turned,
        // and the expected status line.
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("covers");
        QTest::addColumn<QPageSize::PageSizeId>("id");
        QTest::addColumn<int>("choosePaper"); // in the dialog's properties; -1 keeps it
        QTest::addColumn<int>("chooseOrientation");
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<bool>("turned");
        QTest::addColumn<QString>("status");
        // Sheet sizes in PostScript points (1/72 inch), rounded; A4 at 210 × 297 mm gives 595 ×
        // 842.
        const QSizeF a3(842, 1191), a4(595, 842), a5(420, 595), letter(612, 792);
        for (const auto& [name, id, points] :
             {std::tuple{"A3", QPageSize::A3, a3}, std::tuple{"A4", QPageSize::A4, a4},
              std::tuple{"A5", QPageSize::A5, a5}}) {
            // When nothing is changed in the dialog, each paper in each orientation comes out at
            // its own size, with the plain sent status.
            QTest::addRow("%s", name) << QString::fromLatin1(name) << false << false << id << -1 << -1 << points
                                      << false << sentStatus;
            QTest::addRow("%s-landscape", name) << QString::fromLatin1(name) << true << false << id << -1
                                                << -1 << points.transposed() << false << sentStatus;
        }
        // The covers row leaves the paper name empty; the edge-photo helper sets the template,
        // which the test checks as template 8, and the expected sheet is landscape A4.
        QTest::newRow("covers") << QString() << true << true << QPageSize::A4 << -1 << -1 << a4.transposed()
                                << false << sentStatus;
        const QString sent = QStringLiteral("İş yazdırma sistemine gönderildi. ");
        QTest::newRow("portrait-chosen-for-landscape")
            << QStringLiteral("A4") << true << false << QPageSize::A4 << -1 << int(QPageLayout::Portrait) << a4
            << true << sent + QStringLiteral("Sayfa A4 kâğıda döndürülerek gerçek boyutunda basıldı.");
        // Scale worked out from the rows: A4 at 595 × 842 points onto A5 at 420 × 595 gives
        // 420/595 ≈ 0.706 and 595/842 ≈ 0.707. The smaller of the two is shown truncated as %70.
        QTest::newRow("a5-chosen-for-a4")
            << QStringLiteral("A4") << false << false << QPageSize::A4 << int(QPageSize::A5) << -1 << a5 << false
            << sent + QStringLiteral("Sayfa A5 kâğıda %70 küçültülerek basıldı; ölçüler gerçek boyutunda değil.");
        // Landscape A3 at 1191 × 842 points onto landscape Letter at 792 × 612 gives 792/1191 ≈
        // 0.665 and 612/842 ≈ 0.727, so the width decides: %66.
        QTest::newRow("letter-chosen-for-landscape-a3")
            << QStringLiteral("A3") << true << false << QPageSize::A3 << int(QPageSize::Letter) << -1
            << letter.transposed() << false
            << sent + QStringLiteral("Sayfa Letter kâğıda %66 küçültülerek basıldı; ölçüler gerçek boyutunda değil.");
        // Choosing portrait Letter turns the sheet first: 842 × 1191 onto 612 × 792 gives 612/842
        // ≈ 0.727 and 792/1191 ≈ 0.665, again %66, and the message names the turn as well.
        QTest::newRow("portrait-letter-chosen-for-landscape-a3")
            << QStringLiteral("A3") << true << false << QPageSize::A3 << int(QPageSize::Letter)
            << int(QPageLayout::Portrait) << letter << true
            << sent +
                   QStringLiteral(
                       "Sayfa Letter kâğıda döndürülüp %66 küçültülerek basıldı; ölçüler gerçek boyutunda değil.");
    }
    // Drives the real print dialog through the visit rather than through PrintAnswer, so the paper
    // and orientation it shows come from the work itself.
    void printDialogWritesTheWorksSheets() {
        QFETCH(QString, paper);
        QFETCH(bool, landscape);
        QFETCH(bool, covers);
        QFETCH(QPageSize::PageSizeId, id);
        QFETCH(int, choosePaper);
        QFETCH(int, chooseOrientation);
        QFETCH(QSizeF, points);
        QFETCH(bool, turned);
        QFETCH(QString, status);
        auto work = shownGridWork(0);
        putEdgePhotos(*work, files.path(), paper, landscape, covers);
        if (covers)
            QCOMPARE(work->matchingTemplate(), std::optional<qint64>(8));
        PrintDialogVisit visit;
        // The PDF printer is picked by its translated name, so the test holds whatever language
        // Qt's dialog is using.
        visit.printer = QCoreApplication::translate("QPrintDialog", "Print to File (PDF)");
        visit.file = files.filePath(QStringLiteral("dialog-%1.pdf").arg(QTest::currentDataTag()));
        if (choosePaper >= 0)
            visit.paper = QPageSize::PageSizeId(choosePaper);
        if (chooseOrientation >= 0)
            visit.orientation = QPageLayout::Orientation(chooseOrientation);
        answerPrintDialog(visit);
        Seams seams; // no alerts expected; none waits for a person
        printPhotos(*work, nullptr);
        // If nothing was printed, the failure message lists the printers the dialog offered, which
        // shows whether the PDF entry was missing.
        QVERIFY2(visit.printed, qPrintable(visit.printers.join(u',')));
        QCOMPARE(visit.paperShown, id);
        QCOMPARE(visit.orientationShown, int(landscape ? QPageLayout::Landscape : QPageLayout::Portrait));
        QCOMPARE(seams.alerts.size(), 0);
        QCOMPARE(work->status(), status);
        const QList<QSizeF> pages = pdfPages(visit.file);
        QCOMPARE(pages.size(), 1);
        // Only one page is expected; its size is compared loosely with the row's points, since PDF
        // sizes are kept in whole points.
        QVERIFY2(samePoints(pages[0], points),
                 qPrintable(QStringLiteral("%1 x %2").arg(pages[0].width()).arg(pages[0].height())));
        QString seen;
        // Renders the page and checks that photos touching both edges of the sheet reach both
        // edges of the page; seen describes what was found when the check fails.
        QVERIFY2(showsBothEdges(renderedPage(visit.file), turned, seen), qPrintable(seen));
    }

    // 1200 × 1800 pixels: 304.8 ppi in 100 × 150 mm, 145.1 in 210 × 297 mm.
    void lowResolutionPhotosAreCounted_data() {
        // frame is a photo rectangle in millimetres, turns counts quarter turns, and low is the
        // number of low-resolution photos expected among the two framed ones.
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<qint64>("turns");
        QTest::addColumn<qint64>("low");
        QTest::newRow("postcard") << QRectF(0, 0, 100, 150) << qint64(0) << qint64(0);
        QTest::newRow("whole-sheet") << QRectF(0, 0, 210, 297) << qint64(0) << qint64(1);
        QTest::newRow("wide-box") << QRectF(0, 0, 250, 166) << qint64(0) << qint64(1);
        // A quarter turn lays the 1800 pixels along the 250 mm side, about 183 ppi, and the 1200
        // along 166 mm, about 184 ppi, which the row treats as enough. Unturned, 1200 pixels
        // across 250 mm give only about 122 ppi.
        QTest::newRow("wide-box-turned") << QRectF(0, 0, 250, 166) << qint64(1) << qint64(0);
        // Two quarter turns bring the photo back to its unturned orientation, so it counts as low
        // again.
        QTest::newRow("wide-box-half-turn") << QRectF(0, 0, 250, 166) << qint64(2) << qint64(1);
    }
    // Every photo is given the same pixel size, frame and turn, and then the third one loses its
    // frame, so the count is either 0 or 2.
    void lowResolutionPhotosAreCounted() {
        QFETCH(QRectF, frame);
        QFETCH(qint64, turns);
        QFETCH(qint64, low);
        auto work = shownGridWork(3);
        for (Photo& photo : work->photos) {
            photo.width = 1200;
            photo.height = 1800;
            photo.frame = frame;
            photo.quarterTurns = turns;
        }
        work->photos[2].frame.reset(); // fitted into its grid cell it has enough
        QCOMPARE(lowResolutionCount(*work), 2 * low);
    }

    // answer is the index of the button pressed in the quality question; dialogs is the number of
    // times the print dialog is then expected to open.
    void qualityQuestionDecidesWhetherToPrint_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("continue") << 0 << 1;
        QTest::newRow("decline") << 1 << 0;
    }
    // A 1200 × 1800 photo over a whole A4 sheet is about 145 ppi, so the quality question is
    // asked. Its first button, "Devam et", carries on to the print dialog, and the second stops
    // the print before it. The print dialog itself is cancelled, so nothing is written.
    void qualityQuestionDecidesWhetherToPrint() {
        QFETCH(int, answer);
        QFETCH(int, dialogs);
        auto work = shownGridWork(1);
        work->photos[0].width = 1200;
        work->photos[0].height = 1800;
        work->photos[0].frame = QRectF(0, 0, 210, 297);
        QList<dialogs::Alert> asked;
        PrintAnswer cancel(QString(), 0, 0, [&](const dialogs::Alert& alert) {
            asked.append(alert);
            return answer;
        });
        printPhotos(*work, nullptr);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].message, QStringLiteral("Baskı kalitesi"));
        QCOMPARE(
            asked[0].informativeText,
            QStringLiteral("1 kaynak fotoğrafın çözünürlüğü seçilen boyut için düşük. Devam edilsin mi?"));
        QCOMPARE(asked[0].buttons, QStringList({QStringLiteral("Devam et"), QStringLiteral("Vazgeç")}));
        QCOMPARE(cancel.shown, dialogs);
    }

    // An empty work, and a work whose busy flag is set, are the two cases that should stop before
    // any dialog.
    void nothingToPrint_data() {
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("busy");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("busy") << 2 << true;
    }
    // The print dialog must not open at all; answer.shown stays 0.
    void nothingToPrint() {
        QFETCH(int, photos);
        QFETCH(bool, busy);
        auto work = shownGridWork(photos);
        work->busy = busy;
        PrintAnswer answer{QString()};
        printPhotos(*work, nullptr);
        QCOMPARE(answer.shown, 0);
    }

    // perPage is the work's photos-per-page setting; from and to select pages in the dialog (0
    // means all); drawn counts the images pdfimages should find in the PDF.
    void printsEveryPageAtPaperSize_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<int>("drawn"); // images on the printed pages
        QTest::newRow("a4-five-at-four")
            << QStringLiteral("A4") << false << 4 << 5 << 0 << 0 << 2 << QSizeF(595, 842) << 5;
        QTest::newRow("a4-landscape")
            << QStringLiteral("A4") << true << 4 << 2 << 0 << 0 << 1 << QSizeF(842, 595) << 2;
        QTest::newRow("a3-one-each") << QStringLiteral("A3") << false << 1 << 3 << 0 << 0 << 3
                                     << QSizeF(842, 1191) << 3;
        QTest::newRow("a5") << QStringLiteral("A5") << false << 2 << 2 << 0 << 0 << 1 << QSizeF(420, 595)
                            << 2;
        // Pages 2 to 3 of a four-page work, one photo each, give two pages and two images.
        QTest::newRow("chosen-pages")
            << QStringLiteral("A4") << false << 1 << 4 << 2 << 3 << 2 << QSizeF(595, 842) << 2;
        // Where a page starts, the division by the page height may fall short of its number.
        QTest::newRow("many-page-boundaries")
            << QStringLiteral("A4") << false << 1 << 30 << 0 << 0 << 30 << QSizeF(595, 842) << 30;
    }
    // Every page of the PDF is checked against the paper's size in points, and every photo on a
    // printed page must be embedded as an image.
    void printsEveryPageAtPaperSize() {
        QFETCH(QString, paper);
        QFETCH(bool, landscape);
        QFETCH(int, perPage);
        QFETCH(int, photos);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, pages);
        QFETCH(QSizeF, points);
        QFETCH(int, drawn);
        auto work = shownGridWork(0);
        work->settings.paper = paper;
        work->settings.horizontal = landscape;
        work->settings.count = perPage;
        // One photo file is reused for every slot, so all photos share the same source file.
        const Photo photo = writtenPhoto(files.path(), QSize(900, 600));
        for (int i = 0; i < photos; ++i)
            work->photos.append(photo);
        // The refresh is needed after changing the settings and the photos, before printing.
        work->refresh();
        const QString pdf = files.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
        PrintAnswer answer(pdf, from, to);
        printPhotos(*work, nullptr);
        QCOMPARE(answer.shown, 1);
        QVERIFY(failures(answer).isEmpty());
        QCOMPARE(work->status(), sentStatus);
        // pdfPages returns one size per page, so its length is the page count.
        const QList<QSizeF> sizes = pdfPages(pdf);
        QCOMPARE(sizes.size(), pages);
        for (const QSizeF& size : sizes) {
            // The PDF writer keeps whole points.
            QVERIFY2(std::abs(size.width() - points.width()) < 1 &&
                         std::abs(size.height() - points.height()) < 1,
                     qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        }
        QCOMPARE(pdfImages(pdf).size(), drawn);
    }

    // The other pages are still drawn; the failure replaces the success message.
    void unreadableImageIsReportedAfterTheRun() {
        auto work = shownGridWork(0);
        work->settings.count = 1;
        work->photos = {writtenPhoto(files.path(), QSize(300, 200)),
                        writtenPhoto(files.path(), QSize(300, 200)),
                        writtenPhoto(files.path(), QSize(300, 200))};
        work->refresh();
        QVERIFY(QFile::remove(work->photos[1].file));
        const QString pdf = files.filePath(QStringLiteral("deleted.pdf"));
        PrintAnswer answer(pdf);
        printPhotos(*work, nullptr);
        QCOMPARE(pdfPages(pdf).size(), 3);
        QCOMPARE(pdfImages(pdf).size(), 2);
        QVERIFY(work->renderError);
        const QList<dialogs::Alert> shown = failures(answer);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].message, QStringLiteral("Vellumo"));
        QCOMPARE(shown[0].informativeText, QStringLiteral("Kaynak dosya baskı için açılamadı."));
        QCOMPARE(work->status(), QString());
    }

    // Nothing reports success, nor keeps an earlier print's success; only a file that cannot be
    // written is reported, with the system's reason.
    void unfinishedRunsClearTheStatus_data() {
        // cancel leaves the print dialog cancelled; reported lists the alert texts expected, each
        // being "PDF üretilemedi." followed by the system's description of the error number.
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("reported");
        const auto unwritten = [](int reason) {
            return QStringList{QStringLiteral("PDF üretilemedi.\n") + systemError(reason).description()};
        };
        QTest::newRow("dialog-cancelled") << true << QStringList();
        QTest::newRow("file-not-writable") << false << unwritten(EISDIR);
        QTest::newRow("device-full") << false << unwritten(ENOSPC);
        QTest::newRow("missing-folder") << false << unwritten(ENOENT);
    }
    // The status is first set as if an earlier print had succeeded, so the test proves that the
    // failure or cancel clears it rather than leaving it in place.
    void unfinishedRunsClearTheStatus() {
        QFETCH(bool, cancel);
        QFETCH(QStringList, reported);
        auto work = shownGridWork(0);
        work->photos = {writtenPhoto(files.path(), QSize(300, 200))};
        work->refresh();
        work->setStatus(sentStatus); // the print before
        // /dev/full refuses every write; a folder is no file.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Each row selects a different target: /dev/full for ENOSPC, a path inside a folder that
        // does not exist for ENOENT, and the temporary folder itself, given as a file name, for
        // EISDIR.
        const QString target = tag == QLatin1String("device-full") ? QStringLiteral("/dev/full")
                               : tag == QLatin1String("missing-folder")
                                   ? files.filePath(QStringLiteral("yok/a.pdf"))
                                   : files.path();
        PrintAnswer answer(cancel ? QString() : target);
        printPhotos(*work, nullptr);
        QCOMPARE(answer.shown, 1);
        QStringList shown;
        for (const dialogs::Alert& alert : failures(answer))
            shown.append(alert.informativeText);
        QCOMPARE(shown, reported);
        QCOMPARE(work->status(), QString());
    }

    // A PDF that cannot be written whole is reported and leaves nothing of itself behind: a new
    // file is not made, an existing one keeps what it held.
    void failedWriteLeavesNoHalfFile_data() {
        // existing says whether dolu.pdf already holds other contents before the failed print.
        QTest::addColumn<bool>("existing");
        QTest::newRow("new-file") << false;
        QTest::newRow("existing-file") << true;
    }
    // A fresh folder is used, so its listing can only show what this print leaves there.
    void failedWriteLeavesNoHalfFile() {
        QFETCH(bool, existing);
        QTemporaryDir folder;
        auto work = shownGridWork(0);
        work->photos = {writtenPhoto(files.path(), QSize(1600, 1200))};
        work->refresh();
        const QString pdf = folder.filePath(QStringLiteral("dolu.pdf"));
        const QByteArray earlier("earlier contents");
        if (existing) {
            QFile file(pdf);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
        }
        PrintAnswer answer(pdf);
        {
            // The limit holds only inside this block. A PDF of the 1600 × 1200 photo is expected
            // to exceed 4096 bytes, and the write fails with EFBIG.
            FileSizeLimit full(4096);
            printPhotos(*work, nullptr);
        }
        QStringList shown;
        for (const dialogs::Alert& alert : failures(answer))
            shown.append(alert.informativeText);
        QCOMPARE(shown, QStringList{QStringLiteral("PDF üretilemedi.\n") + systemError(EFBIG).description()});
        QCOMPARE(work->status(), QString());
        // Hidden and system entries are listed too, so a leftover temporary would show up as well
        // as the named file.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 existing ? QStringList{QStringLiteral("dolu.pdf")} : QStringList());
        if (existing)
            QCOMPARE(fileContents(pdf), earlier);

        // With room again the same print succeeds.
        printPhotos(*work, nullptr);
        // Outside the limit's block the same work and target print normally, which shows the
        // failure left nothing in the way.
        QCOMPARE(work->status(), sentStatus);
        QCOMPARE(pdfPages(pdf).size(), 1);
    }

    // On disks without O_TMPFILE (and, on FAT through fusefat, without modes) a PDF is written
    // over the one before through a hidden temporary of ours. The temporaries that killed runs
    // left in that folder go with the next write into it; another program's files, and a
    // temporary still being written, stay.
    void pdfWrittenTwiceOnFuseDisks_data() { addFuseDiskRows(); }
    // The first print must leave only kopya.pdf in the disk folder, with no temporaries beside it.
    void pdfWrittenTwiceOnFuseDisks() {
        MOUNT_FUSE_DISK(disk, files.filePath(QStringLiteral("disk")));
        auto work = shownGridWork(0);
        work->photos = {writtenPhoto(files.path(), QSize(1600, 1200))};
        work->refresh();
        const QString pdf = disk.folder() + QStringLiteral("/kopya.pdf");
        PrintAnswer answer(pdf);
        printPhotos(*work, nullptr);
        QCOMPARE(work->status(), sentStatus);
        QCOMPARE(QDir(disk.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("kopya.pdf")});
        ::chmod(QFile::encodeName(pdf).constData(), 0640); // where the disk keeps modes

        const auto named = [&disk](const QString& name) -> QString {
            return disk.folder() + QLatin1Char('/') + name;
        };
        // A name built like the program's own hidden temporaries, with an upper-case UUID, as a
        // killed run would have left it; it is expected to be gone after the next write.
        const QString killed = QStringLiteral(".Vellumo-") +
                               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                               QStringLiteral(".part");
        // These two look similar but are not of that form, one lacking the leading prefix and one
        // lacking a UUID, and they must survive.
        const QStringList theirs{QStringLiteral("kopya.pdf.Ab12Cd"), QStringLiteral(".Vellumo-notes.part")};
        const QStringList leftovers = QStringList(theirs) << killed;
        for (const QString& name : leftovers) {
            QFile file(named(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("left") == 4);
        }
        // An AtomicFile still open in the same folder keeps its temporary while the print runs,
        // standing for a write in progress elsewhere.
        AtomicFile running(named(QStringLiteral("ikinci.pdf")));
        running.write("being written");

        // A second photo makes the new PDF differ from the first, and pdfImages then confirms that
        // the new contents replaced the old.
        work->photos.append(writtenPhoto(files.path(), QSize(1200, 1600)));
        work->refresh();
        printPhotos(*work, nullptr);
        QCOMPARE(work->status(), sentStatus);
        QCOMPARE(failures(answer).size(), 0);
        QCOMPARE(pdfPages(pdf).size(), 1);
        QCOMPARE(pdfImages(pdf).size(), 2);
        QStringList left =
            QDir(disk.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(!left.contains(killed), qPrintable(left.join(u' ')));
        for (const QString& name : theirs)
            QVERIFY2(left.removeOne(name), qPrintable(name));
        // After removing the other program's files, only the PDF and the open AtomicFile's
        // temporary may remain.
        QCOMPARE(left.size(), 2); // the PDF, and the temporary still being written
        QVERIFY(left.contains(QStringLiteral("kopya.pdf")));
        // Committing after the print shows that the print did not touch the running write:
        // ikinci.pdf receives its full contents.
        running.commit();
        QCOMPARE(fileContents(named(QStringLiteral("ikinci.pdf"))), QByteArray("being written"));
    }

    // The first write that fails ends the run with its reason, the progress no longer asked
    // after the page it failed in, and nothing of the file left in its folder.
    void failedWriteEndsTheRunAtOnce() {
        // One photo per page over twelve photos gives twelve pages, so the number of pages reached
        // shows how soon the failure stopped the run.
        QTemporaryDir folder;
        auto work = shownGridWork(0);
        work->settings.count = 1;
        // Each photo has a different width, so each is a separate file with its own pixels.
        for (int i = 0; i < 12; ++i)
            work->photos.append(writtenPhoto(files.path(), QSize(1600 + i, 1200)));
        work->refresh();
        const auto printer = printInfo(*work);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(folder.filePath(QStringLiteral("dolu.pdf")));
        const auto canvas = printView(*work);
        QList<qint64> reached;
        QString reason;
        {
            FileSizeLimit full(4096);
            // errorOf runs the print and returns the reason it failed. The progress callback
            // returns true, so only the write failure can end the run.
            reason = errorOf([&] {
                runPrintOperation(*canvas, *printer, [&reached](qint64 done, qint64) {
                    if (!reached.contains(done))
                        reached.append(done);
                    return true;
                });
            });
        }
        QCOMPARE(reason, systemError(EFBIG).description());
        // The writer thread meets the failure within the first page; the drawing hears of it at
        // the next photo, whatever the machine's load, long before the twelfth page.
        QVERIFY2(reached.size() <= 3, qPrintable(QString::number(reached.size())));
        // The whole listing, hidden and system entries included, must be empty: not even a partial
        // dolu.pdf or a temporary may remain.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The panel is on screen, painted with its Turkish text and button, before the first page.
    void progressPanelShowsBeforeTheFirstPage() {
        // Two copies of one photo at one per page give two pages, so the label should read page 1
        // of 2.
        auto work = shownGridWork(0);
        work->settings.count = 1;
        work->photos = {writtenPhoto(files.path(), QSize(300, 200))};
        work->photos.append(work->photos[0]);
        work->refresh();
        PrintAnswer answer(files.filePath(QStringLiteral("panel.pdf")));
        // The watch is installed before printPhotos, so it catches the panel's first paint.
        PanelWatch watch;
        printPhotos(*work, nullptr);
        QCOMPARE(work->status(), sentStatus);
        QVERIFY(watch.painted);
        QCOMPARE(watch.value, 0);
        QCOMPARE(watch.label, QStringLiteral("Sayfa 1 / 2 yazdırılıyor…"));
        QCOMPARE(watch.buttons, QStringList{QStringLiteral("Vazgeç")});
    }

    // Grey chosen in the print dialog gives grey photos in the PDF.
    void greyPdfHasGreyImages() {
        // The page is printed straight through runPrintOperation, with the colour mode set on the
        // printer as the dialog would have set it.
        auto work = shownGridWork(0);
        work->photos = {writtenPhoto(files.path(), QSize(300, 200))};
        work->refresh();
        const QString pdf = files.filePath(QStringLiteral("grey.pdf"));
        const auto printer = printInfo(*work);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        printer->setColorMode(QPrinter::GrayScale);
        const auto canvas = printView(*work);
        QCOMPARE(runPrintOperation(*canvas, *printer), PrintRun::Completed);
        const QImage page = renderedPage(pdf, 30);
        QVERIFY(!page.isNull());
        int spread = 0; // the largest difference between the colour channels of a pixel
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                // Comparing red with green and green with blue bounds red against blue as well, at
                // no more than twice the limit.
                spread = std::max({spread, std::abs(qRed(p) - qGreen(p)), std::abs(qGreen(p) - qBlue(p))});
            }
        }
        // A tolerance of 3 leaves room for rounding in colour conversion and rendering, while
        // still failing on any visible colour in a gradient from dark cyan to yellow.
        QVERIFY2(spread <= 3, qPrintable(QString::number(spread)));
    }

    // A run stopped before a later page, or while the first page waits for its photo (the
    // progress is asked again before each photo), writes nothing.
    void cancelledRunLeavesNoFile_data() {
        // pagesReached lists, in order, the distinct done values the progress callback was given
        // before the run stopped.
        QTest::addColumn<bool>("whileWaiting");
        QTest::addColumn<QList<qint64>>("pagesReached");
        QTest::newRow("before-second-page") << false << QList<qint64>{0, 1};
        QTest::newRow("first-page-waiting") << true << QList<qint64>{0};
    }
    // The two-page work is never refreshed here; the print view and the printer are built from it
    // directly.
    void cancelledRunLeavesNoFile() {
        QFETCH(bool, whileWaiting);
        QFETCH(QList<qint64>, pagesReached);
        auto work = shownGridWork(0);
        work->settings.count = 1;
        work->photos = {writtenPhoto(files.path(), QSize(300, 200))};
        work->photos.append(work->photos[0]);
        const QString pdf = files.filePath(QStringLiteral("cancelled.pdf"));
        const auto printer = printInfo(*work);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        const auto canvas = printView(*work);
        QList<qint64> reached;
        int calls = 0;
        // Returning false cancels the run. The total == 2 check makes sure it is this two-page
        // run. In the before-second-page row it goes on while done is 0 and stops once done
        // reaches 1, giving {0, 1}. In the first-page-waiting row it stops at the second call,
        // while done is still 0, giving {0}.
        const PrintRun run = runPrintOperation(*canvas, *printer, [&](qint64 done, qint64 total) {
            if (!reached.contains(done))
                reached.append(done);
            ++calls;
            return total == 2 && (whileWaiting ? calls < 2 : done < 1);
        });
        QCOMPARE(run, PrintRun::Cancelled);
        QCOMPARE(reached, pagesReached);
        // A cancelled run must not leave even a partial PDF at the chosen path.
        QVERIFY(!QFile::exists(pdf));
    }

    // The next print run starts from the printer and file chosen in the last one.
    void dialogChoicesCarryOver() {
        auto work = shownGridWork(0);
        work->photos = {writtenPhoto(files.path(), QSize(300, 200))};
        work->refresh();
        const QString pdf = files.filePath(QStringLiteral("chosen.pdf"));
        {
            // The answer is scoped, so its seams are gone before the next printer description is
            // built.
            PrintAnswer answer(pdf);
            printPhotos(*work, nullptr);
        }
        const auto next = printInfo(*work);
        QCOMPARE(next->outputFormat(), QPrinter::PdfFormat);
        QCOMPARE(next->outputFileName(), pdf);
        // Default settings give A4 portrait, and the carried-over choices must not change that
        // paper size.
        QCOMPARE(next->pageLayout().fullRect(QPageLayout::Millimeter).size(), QSizeF(210, 297));
    }

    // A run's decodes reuse the pages of the photos before them; once it is over and the loop
    // idles, those pages go back to the system.
    void printGivesItsMemoryBackOnceIdle() {
        auto work = shownGridWork(0);
        work->settings.count = 1;
        // Each 2400 × 1600 photo decodes to 2400 × 1600 × 4 bytes, about 15.4 MB, so eight of them
        // would keep far more than 30 MB if nothing were returned.
        for (int i = 0; i < 8; ++i)
            work->photos.append(writtenPhoto(files.path(), QSize(2400, 1600))); // 15 MB decoded
        work->refresh();
        // VmRSS is the process's resident memory in kilobytes, read before printing as the
        // baseline.
        const qint64 before = statusKilobytes("VmRSS:");
        PrintAnswer answer(files.filePath(QStringLiteral("memory.pdf")));
        printPhotos(*work, nullptr);
        QCOMPARE(work->status(), sentStatus);
        // QTRY keeps the event loop running while it polls for up to ten seconds, so work done
        // when the loop is idle can run. Resident memory must drop back to within 30 MB of the
        // baseline.
        QTRY_VERIFY2_WITH_TIMEOUT(statusKilobytes("VmRSS:") < before + 30 * 1024,
                                  qPrintable(QStringLiteral("%1 MB more resident than before the print")
                                                 .arg((statusKilobytes("VmRSS:") - before) / 1024)),
                                  10000);
    }

    // Full images are embedded at 300 ppi of their rectangle, never with more pixels than the file.
    void printImagesHavePhotoResolution_data() {
        // embedded gives the exact pixel size expected in the PDF, or an invalid size when any
        // size placed at about 300 ppi will do.
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QSize>("embedded"); // empty: any size at 300 ppi
        // 60 × 40 mm at 300 ppi is about 709 × 472 pixels, far fewer than the 3000 × 2000 of the
        // file, so the image is reduced.
        QTest::newRow("large-file-small-box") << QSize(3000, 2000) << QRectF(20, 20, 60, 40) << QSize();
        QTest::newRow("stretched") << QSize(3000, 2000) << QRectF(20, 20, 40, 60) << QSize();
        // 600 × 400 pixels over 150 × 100 mm is about 102 ppi; with fewer pixels than 300 ppi
        // would need, the file's own size is embedded unchanged.
        QTest::newRow("small-file") << QSize(600, 400) << QRectF(20, 20, 150, 100) << QSize(600, 400);
    }
    void printImagesHavePhotoResolution() {
        QFETCH(QSize, pixels);
        QFETCH(QRectF, frame);
        QFETCH(QSize, embedded);
        auto work = shownGridWork(0);
        work->photos = {writtenPhoto(files.path(), pixels)};
        work->photos[0].frame = frame;
        work->refresh();
        const QString pdf = files.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
        PrintAnswer answer(pdf);
        printPhotos(*work, nullptr);
        const QList<EmbeddedImage> images = pdfImages(pdf);
        QCOMPARE(images.size(), 1);
        if (embedded.isValid()) {
            QCOMPARE(images[0].pixels, embedded);
        } else {
            // The lower of the two directions must lie between 299.5 and 310, which allows for the
            // rounding of whole pixels and of the ppi pdfimages reports.
            QVERIFY2(images[0].ppi >= 299.5 && images[0].ppi < 310,
                     qPrintable(QString::number(images[0].ppi)));
        }
    }
};

// Runs the test class with a full QApplication, which the dialogs, the progress panel and the
// event filter need.
QTEST_MAIN(PrintingTest)
#include "tst_printing.moc"
