// Printing a work: the quality question, the print description of exactly the chosen paper,
// the print canvas, the print dialog and the report after the run.
#include "editor/printing.h"

#include "core/framegeometry.h"
#include "editor/pagecanvas.h"
#include "editor/work.h"
#include "look/theme.h"
#include "platform/dialogs.h"
#include "platform/printdialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QProgressDialog>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

constexpr double lowestPixelsPerInch = 150;

struct PrintWaiter {
    QPointer<QObject> context;
    std::function<void()> then;
};

int& runningPrints() {
    static int running = 0;
    return running;
}

QList<PrintWaiter>& printWaiters() {
    static QList<PrintWaiter> waiting;
    return waiting;
}

void runSoon(const PrintWaiter& waiter) {
    if (waiter.context)
        QMetaObject::invokeMethod(waiter.context, waiter.then, Qt::QueuedConnection);
}

// Choices made in the print dialog that the next print run starts from.
struct PrintChoices {
    QPrinter::OutputFormat format = QPrinter::NativeFormat;
    QString printerName;
    QString outputFile;
    QPrinter::ColorMode colorMode = QPrinter::Color;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    int copies = 1;
    bool collate = true;
};

std::optional<PrintChoices>& sharedChoices() {
    static std::optional<PrintChoices> choices;
    return choices;
}

void applyChoices(QPrinter& printer) {
    const auto& choices = sharedChoices();
    if (!choices)
        return;
    printer.setOutputFormat(choices->format);
    if (choices->format == QPrinter::NativeFormat)
        printer.setPrinterName(choices->printerName);
    else
        printer.setOutputFileName(choices->outputFile);
    printer.setColorMode(choices->colorMode);
    printer.setDuplex(choices->duplex);
    printer.setCopyCount(choices->copies);
    printer.setCollateCopies(choices->collate);
}

void rememberChoices(const QPrinter& printer) {
    PrintChoices choices;
    choices.format = printer.outputFormat();
    choices.printerName = printer.printerName();
    choices.outputFile = printer.outputFileName();
    choices.colorMode = printer.colorMode();
    choices.duplex = printer.duplex();
    choices.copies = printer.copyCount();
    choices.collate = printer.collateCopies();
    sharedChoices() = choices;
}

double pixelsPerInch(QSize pixels, const QRectF& frame) {
    return std::min(pixels.width() / frame.width(), pixels.height() / frame.height()) * 25.4;
}

bool continueWithLowResolution(qint64 count) {
    const int answer = dialogs::ask(
        {QStringLiteral("Baskı kalitesi"),
         QString::number(count) +
             QStringLiteral(" kaynak fotoğrafın çözünürlüğü seçilen boyut için düşük. Devam edilsin mi?"),
         {QStringLiteral("Devam et"), QStringLiteral("Vazgeç")},
         dialogs::Style::Warning});
    return answer == 0;
}

QString pageProgress(qint64 done, qint64 total) {
    return QStringLiteral("Sayfa %1 / %2 yazdırılıyor…").arg(done + 1).arg(total);
}

// Shows the panel and has it painted before the first page, whose photos take a while to
// decode: a window that is mapped but not yet drawn shows what lies beneath it.
void showNow(QProgressDialog& panel) {
    panel.show();
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    } while (!(panel.windowHandle() && panel.windowHandle()->isExposed()) && waited.elapsed() < 500);
    panel.repaint();
}

// The progress panel: application-modal from the first page on, so nothing else edits the
// work while its pages are drawn.
PrintRun printWithProgress(PageCanvas& canvas, QPrinter& printer, QWidget* window) {
    QProgressDialog panel(window);
    panel.setWindowTitle(productName);
    panel.setWindowModality(Qt::ApplicationModal);
    panel.setCancelButtonText(QStringLiteral("Vazgeç"));
    panel.setAutoReset(false);
    panel.setAutoClose(false);
    return runPrintOperation(canvas, printer, [&panel](qint64 done, qint64 total) {
        if (panel.wasCanceled())
            return false; // a cancelled panel is hidden and stays so
        panel.setMaximum(int(total));
        panel.setLabelText(pageProgress(done, total));
        panel.setValue(int(done));
        if (!panel.isVisible())
            showNow(panel);
        else
            QCoreApplication::processEvents(); // the cancel button stays live
        return !panel.wasCanceled();
    });
}

// The paper by its common name, whatever a print queue calls it ("AnsiA", "US Letter").
QString paperName(const QPageSize& paper) {
    return paper.id() == QPageSize::Custom ? paper.name() : QPageSize(paper.id()).key();
}

// What the status line says after a run: a sheet that did not go out as it is on its own paper
// says on which paper and at which scale, since a shrunk passport photo is of no use.
QString sentStatus(const Work& work, const QPrinter& printer) {
    const QString sent = QStringLiteral("İş yazdırma sistemine gönderildi. ");
    const QPageLayout paper = printer.pageLayout();
    const SheetFit fit = sheetFit(work.paperSize() * mm, paper.fullRect(QPageLayout::Point).size());
    const QString onPaper = QStringLiteral("Sayfa ") + paperName(paper.pageSize()) + QStringLiteral(" kâğıda ");
    if (fit.scale < 1) {
        // Rounded down: a sheet shrunk at all never reads as 100.
        const int percent = int(std::floor(fit.scale * 100));
        return sent + onPaper + (fit.turned ? QStringLiteral("döndürülüp %") : QStringLiteral("%")) +
               QString::number(percent) + QStringLiteral(" küçültülerek basıldı; ölçüler gerçek boyutunda değil.");
    }
    if (fit.turned)
        return sent + onPaper + QStringLiteral("döndürülerek gerçek boyutunda basıldı.");
    // The print dialog's option is named as the dialog shows it, in Qt's own translation.
    return sent + QStringLiteral("PDF, yazdırma penceresindeki “") +
           QCoreApplication::translate("QPrintDialog", "Print to File (PDF)") +
           QStringLiteral("” seçeneğiyle kaydedilebilir.");
}

} // namespace

qint64 lowResolutionCount(const Work& work) {
    const qint64 perPage = work.perPage();
    const qint64 pages = work.pageCount();
    qint64 low = 0;
    for (qint64 page = 0; page < pages; ++page) {
        const QList<QRectF> cells = work.pageCells(page);
        for (qint64 slot = 0; slot < cells.size(); ++slot) {
            const qint64 index = page * perPage + slot;
            if (index >= work.photos.size())
                break;
            const Photo& photo = work.photos.at(index);
            const QRectF frame = work.photoFrame(index);
            if (pixelsPerInch(photo.displayedPixels(), frame) < lowestPixelsPerInch)
                ++low;
        }
    }
    return low;
}

std::unique_ptr<QPrinter> printInfo(const Work& work) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    applyChoices(*printer);
    // The paper by name with its orientation: the print dialog and the print system know a named
    // paper, while a size of our own is replaced by the dialog's default paper.
    const QSizeF sheet = work.paperSize();
    const auto orientation = sheet.width() > sheet.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    const QPageSize paper(QPageSize::id(sheet, QPageSize::Millimeter, QPageSize::FuzzyOrientationMatch));
    printer->setPageLayout(QPageLayout(paper, orientation, QMarginsF(), QPageLayout::Millimeter));
    printer->setFullPage(true);
    return printer;
}

std::unique_ptr<PageCanvas> printView(Work& work) {
    auto canvas = std::make_unique<PageCanvas>();
    canvas->owner = &work;
    canvas->forPrint = true;
    const QSizeF sheet = work.paperSize() * mm;
    canvas->setGeometry(0, 0, int(std::ceil(sheet.width())),
                        int(std::ceil(sheet.height() * double(work.pageCount()))));
    return canvas;
}

PrintUnderWay::PrintUnderWay() {
    ++runningPrints();
}

PrintUnderWay::~PrintUnderWay() {
    if (--runningPrints() > 0)
        return;
    for (const PrintWaiter& waiter : std::exchange(printWaiters(), {}))
        runSoon(waiter);
}

bool printRunning() {
    return runningPrints() > 0;
}

void afterPrinting(QObject* context, std::function<void()> then) {
    PrintWaiter waiter{context, std::move(then)};
    if (printRunning())
        printWaiters().append(std::move(waiter));
    else
        runSoon(waiter);
}

void printPhotos(Work& work, QWidget* window) {
    const PrintUnderWay running;
    work.takeTyping(); // the sheets print as the window shows them
    if (work.busy || work.photos.isEmpty())
        return;
    // Whatever this run ends in, called off or failed, no word of an earlier action stays.
    work.setStatus(QString());
    qint64 low = 0;
    try {
        low = lowResolutionCount(work);
    } catch (const Error& error) {
        return work.warn(error.description());
    }
    if (low > 0 && !continueWithLowResolution(low))
        return;

    const auto printer = printInfo(work);
    const auto canvas = printView(work);
    work.renderError.reset();
    if (!dialogs::print(*printer, int(work.pageCount())))
        return;
    rememberChoices(*printer);
    const QString unwritten = QStringLiteral("PDF üretilemedi.");
    PrintRun run = PrintRun::Failed;
    try {
        run = printWithProgress(*canvas, *printer, window);
    } catch (const Error& error) {
        return work.warn(unwritten + QLatin1Char('\n') + error.description());
    }
    switch (run) {
    case PrintRun::Cancelled:
        return;
    case PrintRun::Failed:
        if (printer->outputFormat() == QPrinter::PdfFormat)
            work.warn(unwritten);
        return;
    case PrintRun::Completed:
        break;
    }
    if (work.renderError)
        return work.warn(work.renderError->description());
    work.setStatus(sentStatus(work, *printer));
}
