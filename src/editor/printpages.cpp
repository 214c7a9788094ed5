// The print canvas paginates itself: page k of the work is the k-th paper-sized band of the
// canvas, and each band is drawn on a sheet of its own.
#include "core/error.h"
#include "core/filewrite.h"
#include "core/framegeometry.h"
#include "editor/pagecanvas.h"
#include "editor/printing.h"
#include "editor/printsession.h"
#include "editor/work.h"
#include "platform/memory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace {

// The top of a page lies on a page boundary, where dividing by the page height may land just
// below the page's number; the canvas is asked from this far (in points) inside the page.
constexpr double boundaryAllowance = 0.01;

bool paginates(const PageCanvas& canvas) {
    return canvas.forPrint && canvas.owner;
}

// An empty work has no pages here, though it prints one empty sheet.
qint64 filledPages(const Work& work) {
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

// The PDF bytes handed to the writer thread and not yet written, at most; beyond them the drawing
// waits for the disk.
constexpr qint64 pendingLimit = 32 * 1024 * 1024;

// Runs `task` on `pool` while the event loop turns, user input held back: the window and the
// progress panel stay painted while the disk catches up.
bool whileTurning(QThreadPool& pool, std::function<bool()> task) {
    QFutureWatcher<bool> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(&pool, std::move(task)));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return watcher.result();
}

// Where a PDF goes. Qt's PDF writer carries on past failed writes, so it writes through this
// device, which keeps the first failure and its reason for the run to end at. A file is written
// into its folder, by a writer thread of its own, and put in place only when every byte arrived;
// a device or pipe, which cannot be replaced, is written as it is.
class PdfTarget : public QIODevice {
public:
    explicit PdfTarget(const QString& path) : m_path(path) {
        m_writer.setMaxThreadCount(1); // one thread: the bytes go out in order
        m_writer.setExpiryTimeout(-1);
    }

    // Throws the reason when the target cannot be opened.
    void start() {
        const QFileInfo existing(m_path);
        if (existing.exists() && !existing.isFile() && !existing.isDir()) {
            m_device = std::make_unique<QFile>(m_path);
            if (!m_device->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
                throw fileError(*m_device);
        } else { // a link is followed: the file it points to is replaced
            m_file = std::make_unique<AtomicFile>(existing.exists() ? existing.canonicalFilePath() : m_path);
        }
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    // Whether a write failed; the drawing then ends.
    bool failed() const { return m_writeFailed; }

    // Returns once the whole PDF arrived and, for a file, is on the disk and in place; throws the
    // first failure's reason otherwise. The sync runs on the writer thread.
    void finish() {
        if (m_device) {
            m_device->close();
            if (!m_failure && m_device->error() != QFileDevice::NoError)
                m_failure = fileError(*m_device);
        } else {
            whileTurning(m_writer, [this] {
                if (!m_writeFailed)
                    guarded([this] { m_file->commit(); });
                return true;
            });
        }
        if (m_failure)
            throw *m_failure;
    }

    // Nothing of a cancelled or failed run is put in place; the first failure, if any, is thrown.
    void discard() {
        const bool failed = m_writeFailed.exchange(true); // the writes still queued are skipped
        if (m_file)
            whileTurning(m_writer, [] { return true; });
        m_file.reset();
        if (failed && m_failure)
            throw *m_failure;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (m_writeFailed)
            return -1;
        if (m_device) {
            if (m_device->write(data, length) == length)
                return length;
            m_failure = fileError(*m_device);
            m_writeFailed = true;
            return -1;
        }
        // The disk may hold a write back for long while another program writes; the drawing
        // goes on meanwhile, the bytes in order on the writer thread.
        m_pending += length;
        m_writer.start([this, bytes = QByteArray(data, length)] {
            if (!m_writeFailed)
                guarded([this, &bytes] { m_file->write(bytes); });
            m_pending -= bytes.size();
        });
        if (m_pending > pendingLimit)
            whileTurning(m_writer, [] { return true; });
        return length;
    }

private:
    // Runs a step of the writer thread, keeping its failure; a page waiting for a photo hears of
    // it at once.
    void guarded(const std::function<void()>& step) {
        try {
            step();
        } catch (const Error& error) {
            m_failure = error; // read on the GUI thread only once the writer is idle
            m_writeFailed = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        }
    }

    QString m_path;
    std::unique_ptr<AtomicFile> m_file; // a file, replaced when complete
    std::unique_ptr<QFile> m_device;    // or a device written as it is
    std::optional<Error> m_failure;     // the first failure
    std::atomic<bool> m_writeFailed = false;
    std::atomic<qint64> m_pending = 0;
    QThreadPool m_writer; // last: it waits for its writes before the rest goes
};

// Where a sheet of `sheet` points lies on the paper of `paper` points. On the work's own paper
// it is drawn as it is; on another paper it is turned and shrunk as `sheetFit` tells.
QTransform sheetOnPaper(QSizeF sheet, QSizeF paper) {
    QTransform placement;
    const SheetFit fit = sheetFit(sheet, paper);
    const QSizeF upright = fit.turned ? sheet.transposed() : sheet;
    if (fit.scale != 1) {
        placement.translate((paper.width() - upright.width() * fit.scale) / 2,
                            (paper.height() - upright.height() * fit.scale) / 2);
        placement.scale(fit.scale, fit.scale);
    }
    if (fit.turned) {
        placement.translate(upright.width(), 0);
        placement.rotate(90);
    }
    return placement;
}

// Draws the chosen pages on `device`, `dotsPerInch` device pixels to the inch. A cancelled run
// ends the painter after `abandon`; it may be cancelled while a page waits for its photos. Once
// `broken` says so (a failed write), the run ends as cancelled at the next page or photo.
PrintRun drawPages(PageCanvas& canvas, QPagedPaintDevice& device, int dotsPerInch, const Pages& pages,
                   bool grey, const PrintProgress& progress, const std::function<void()>& abandon,
                   const std::function<bool()>& broken = [] { return false; }) {
    QPainter painter;
    if (!painter.begin(&device))
        return PrintRun::Failed;
    const double dotsPerPoint = dotsPerInch / 72.0;
    const qint64 total = pages.last - pages.first + 1;
    qint64 done = 0;
    const auto going = [&] { return !broken() && (!progress || progress(done, total)); };
    PrintSession::KeepGoing keepGoing;
    if (progress)
        keepGoing = going;
    PrintSession session(*canvas.owner, dotsPerInch, grey, keepGoing);
    const QTransform placement =
        sheetOnPaper(canvas.owner->paperSize() * mm, device.pageLayout().fullRect(QPageLayout::Point).size());
    for (qint64 page = pages.first; page <= pages.last; ++page) {
        done = page - pages.first;
        if (!going()) {
            abandon();
            painter.end();
            return PrintRun::Cancelled;
        }
        if (page > pages.first && !device.newPage()) {
            painter.end();
            return PrintRun::Failed;
        }
        session.preparePage(page - 1);
        const QRectF band = printPageRect(canvas, page);
        painter.save();
        painter.scale(dotsPerPoint, dotsPerPoint);
        painter.setTransform(placement, true);
        painter.translate(printSheetOrigin(canvas, band) - band.topLeft());
        canvas.draw(painter, band.adjusted(0, boundaryAllowance, 0, 0));
        painter.restore();
        if (session.cancelled()) {
            abandon();
            painter.end();
            return PrintRun::Cancelled;
        }
    }
    return painter.end() ? PrintRun::Completed : PrintRun::Failed;
}

// A PDF is written by Qt's PDF writer through a PdfTarget, set up as the printer is. A write
// that fails ends the run at once and throws its reason.
PrintRun writePdf(PageCanvas& canvas, const QPrinter& printer, const Pages& pages,
                  const PrintProgress& progress) {
    if (printer.outputFileName().isEmpty())
        return PrintRun::Failed;
    PdfTarget target(printer.outputFileName());
    target.start();
    QPdfWriter writer(&target);
    writer.setPageLayout(printer.pageLayout());
    writer.setResolution(printer.resolution());
    writer.setTitle(printer.docName());
    writer.setCreator(printer.creator());
    const PrintRun run = drawPages(canvas, writer, printer.resolution(), pages,
                                   printer.colorMode() == QPrinter::GrayScale, progress, [] {},
                                   [&target] { return target.failed(); });
    if (run != PrintRun::Completed) {
        target.discard();
        return run;
    }
    target.finish();
    return PrintRun::Completed;
}

} // namespace

SheetFit sheetFit(QSizeF sheet, QSizeF paper) {
    if (paper.isEmpty())
        return {};
    SheetFit fit;
    fit.turned = (sheet.width() > sheet.height()) != (paper.width() > paper.height());
    const QSizeF upright = fit.turned ? sheet.transposed() : sheet;
    // The print system's papers are whole points, a fraction of a point below the sheet.
    constexpr double slack = 1;
    if (upright.width() > paper.width() + slack || upright.height() > paper.height() + slack)
        fit.scale = std::min(paper.width() / upright.width(), paper.height() / upright.height());
    return fit;
}

bool printPageRange(const PageCanvas& canvas, PageRange& range) {
    if (!paginates(canvas))
        return false;
    range = {1, canvas.owner->pageCount()};
    return true;
}

QRectF printPageRect(const PageCanvas& canvas, qint64 page) {
    if (!canvas.owner || page < 1)
        return {};
    const qint64 pages = filledPages(*canvas.owner);
    if (pages <= 0 ? page != 1 : page > pages)
        return {};
    const QSizeF paper = canvas.owner->paperSize();
    return QRectF(0, double(page - 1) * paper.height() * mm, paper.width() * mm, paper.height() * mm);
}

QPointF printSheetOrigin(const PageCanvas& canvas, const QRectF& rect) {
    // Zero margins: every page starts at the sheet's top-left corner.
    return canvas.forPrint ? QPointF(0, 0) : rect.topLeft();
}

PrintRun runPrintOperation(PageCanvas& canvas, QPrinter& printer, const PrintProgress& progress) {
    const PrintUnderWay running;
    PageRange range;
    if (!printPageRange(canvas, range))
        return PrintRun::Failed;
    const Pages pages = chosenPages(range, printer);
    const PrintRun run = printer.outputFormat() == QPrinter::PdfFormat
                             ? writePdf(canvas, printer, pages, progress)
                             : drawPages(canvas, printer, printer.resolution(), pages, false, progress,
                                         [&printer] { printer.abort(); });
    // Each photo's decode reused the pages of the one before; once the run is over they go back.
    returnFreedMemorySoon();
    return run;
}
