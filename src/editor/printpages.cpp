// The print canvas paginates itself: page k of the work is the k-th paper-sized band of the
// canvas, and each band is drawn on a sheet of its own.
#include "core/framegeometry.h"
#include "editor/controller.h"
#include "editor/pagecanvas.h"
#include "editor/printing.h"
#include "editor/printsession.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace {

// The top of a page lies on a page boundary, where dividing by the page height may land just
// below the page's number; the canvas is asked from this far (in points) inside the page.
constexpr double boundaryAllowance = 0.01;

bool paginates(const PageCanvas& canvas) {
    return canvas.forPrint && canvas.owner;
}

// An empty work has no pages here, though it prints one empty sheet.
qint64 filledPages(Controller& work) {
    const qint64 perPage = work.perPage();
    return (work.photos.size() + perPage - 1) / perPage;
}

struct Pages {
    qint64 first = 1;
    qint64 last = 0;
};

// The pages the printer asks for, within the canvas's own range.
Pages chosenPages(const PageRange& range, const QPrinter& printer) {
    Pages pages{range.location, range.location + range.length - 1};
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        pages.first = std::max<qint64>(pages.first, printer.fromPage());
        if (printer.toPage() > 0)
            pages.last = std::min<qint64>(pages.last, printer.toPage());
    }
    return pages;
}

// A cancelled run leaves no half-written file behind.
PrintRun cancel(QPainter& painter, QPrinter& printer) {
    printer.abort();
    painter.end();
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        QFile::remove(printer.outputFileName());
    return PrintRun::Cancelled;
}

} // namespace

bool knowsPageRange(const PageCanvas& canvas, PageRange& range) {
    if (!paginates(canvas))
        return false;
    range = {1, canvas.owner->pageCount()};
    return true;
}

QRectF rectForPage(const PageCanvas& canvas, qint64 page) {
    if (!canvas.owner || page < 1)
        return {};
    const qint64 pages = filledPages(*canvas.owner);
    if (pages <= 0 ? page != 1 : page > pages)
        return {};
    const QSizeF paper = canvas.owner->paperSize();
    return QRectF(0, double(page - 1) * paper.height() * mm, paper.width() * mm, paper.height() * mm);
}

QPointF locationOfPrintRect(const PageCanvas& canvas, const QRectF& rect) {
    // Zero margins: every page starts at the sheet's top-left corner.
    return canvas.forPrint ? QPointF(0, 0) : rect.topLeft();
}

PrintRun runPrintOperation(PageCanvas& canvas, QPrinter& printer, const PrintProgress& progress) {
    PageRange range;
    if (!knowsPageRange(canvas, range))
        return PrintRun::Failed;
    const Pages pages = chosenPages(range, printer);
    QPainter painter;
    if (!painter.begin(&printer))
        return PrintRun::Failed;
    const double dotsPerPoint = printer.resolution() / 72.0;
    PrintSession session(*canvas.owner, printer.resolution());
    for (qint64 page = pages.first; page <= pages.last; ++page) {
        if (progress && !progress(page - pages.first, pages.last - pages.first + 1))
            return cancel(painter, printer);
        if (page > pages.first && !printer.newPage()) {
            painter.end();
            return PrintRun::Failed;
        }
        session.preparePage(page - 1);
        const QRectF band = rectForPage(canvas, page);
        painter.save();
        painter.scale(dotsPerPoint, dotsPerPoint);
        painter.translate(locationOfPrintRect(canvas, band) - band.topLeft());
        canvas.draw(painter, band.adjusted(0, boundaryAllowance, 0, 0));
        painter.restore();
    }
    return painter.end() ? PrintRun::Completed : PrintRun::Failed;
}
