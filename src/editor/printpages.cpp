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
// device, which remembers the first failure. A file is written beside its destination, by a
// writer thread of its own, and put in place only when every byte arrived; a device or pipe,
// which cannot be replaced, is written as it is.
class PdfTarget : public QIODevice {
public:
    explicit PdfTarget(const QString& path) : m_path(path) {
        m_writer.setMaxThreadCount(1); // one thread: the bytes go out in order
        m_writer.setExpiryTimeout(-1);
    }

    bool start() {
        const QFileInfo existing(m_path);
        if (existing.exists() && !existing.isFile() && !existing.isDir()) {
            m_device = std::make_unique<QFile>(m_path);
            if (!m_device->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
                return false;
        } else {
            try { // a link is followed: the file it points to is replaced
                m_file =
                    std::make_unique<AtomicFile>(existing.exists() ? existing.canonicalFilePath() : m_path);
            } catch (const Error&) {
                return false;
            }
        }
        return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    // True when the whole PDF arrived and, for a file, is on the disk and in place. The sync
    // runs on a worker.
    bool finish() {
        if (m_device) {
            m_device->close();
            return !m_failed && m_device->error() == QFileDevice::NoError;
        }
        if (m_failed || !m_file)
            return false;
        AtomicFile* file = m_file.get();
        return whileTurning(m_writer, [this, file] {
            if (m_writeFailed)
                return false;
            try {
                file->commit();
            } catch (const Error&) {
                return false;
            }
            return true;
        });
    }

    // Nothing of a cancelled or failed run is put in place.
    void discard() {
        m_failed = true;
        m_writeFailed = true; // the writes still queued are skipped
        if (m_file)
            whileTurning(m_writer, [] { return true; });
        m_file.reset();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (m_failed || m_writeFailed)
            return -1;
        if (m_device) {
            m_failed = m_device->write(data, length) != length;
            return m_failed ? -1 : length;
        }
        // The disk may hold a write back for long while another program writes; the drawing
        // goes on meanwhile, the bytes in order on the writer thread.
        m_pending += length;
        m_writer.start([this, file = m_file.get(), bytes = QByteArray(data, length)] {
            if (!m_writeFailed) {
                try {
                    file->write(bytes);
                } catch (const Error&) {
                    m_writeFailed = true;
                }
            }
            m_pending -= bytes.size();
        });
        if (m_pending > pendingLimit)
            whileTurning(m_writer, [] { return true; });
        return length;
    }

private:
    QString m_path;
    std::unique_ptr<AtomicFile> m_file; // a file, replaced when complete
    std::unique_ptr<QFile> m_device;    // or a device written as it is
    bool m_failed = false;
    std::atomic<bool> m_writeFailed = false; // a write on the writer thread failed
    std::atomic<qint64> m_pending = 0;
    QThreadPool m_writer; // last: it waits for its writes before the rest goes
};

// Where a sheet of `sheet` points lies on the paper of `paper` points. On the work's own paper
// it is drawn as it is. Another paper chosen in the print dialog takes the whole sheet: turned
// when the paper lies the other way, and shrunk to fit and centred when it is still too large.
QTransform sheetOnPaper(QSizeF sheet, QSizeF paper) {
    QTransform placement;
    if (paper.isEmpty())
        return placement;
    const bool turned = (sheet.width() > sheet.height()) != (paper.width() > paper.height());
    const QSizeF upright = turned ? sheet.transposed() : sheet;
    // The print system's papers are whole points, a fraction of a point below the sheet.
    constexpr double slack = 1;
    if (upright.width() > paper.width() + slack || upright.height() > paper.height() + slack) {
        const double scale = std::min(paper.width() / upright.width(), paper.height() / upright.height());
        placement.translate((paper.width() - upright.width() * scale) / 2,
                            (paper.height() - upright.height() * scale) / 2);
        placement.scale(scale, scale);
    }
    if (turned) {
        placement.translate(upright.width(), 0);
        placement.rotate(90);
    }
    return placement;
}

// Draws the chosen pages on `device`, `dotsPerInch` device pixels to the inch. A cancelled run
// ends the painter after `abandon`; it may be cancelled while a page waits for its photos.
PrintRun drawPages(PageCanvas& canvas, QPagedPaintDevice& device, int dotsPerInch, const Pages& pages,
                   bool grey, const PrintProgress& progress, const std::function<void()>& abandon) {
    QPainter painter;
    if (!painter.begin(&device))
        return PrintRun::Failed;
    const double dotsPerPoint = dotsPerInch / 72.0;
    const qint64 total = pages.last - pages.first + 1;
    qint64 done = 0;
    PrintSession::KeepGoing keepGoing;
    if (progress)
        keepGoing = [&] { return progress(done, total); };
    PrintSession session(*canvas.owner, dotsPerInch, grey, keepGoing);
    const QTransform placement =
        sheetOnPaper(canvas.owner->paperSize() * mm, device.pageLayout().fullRect(QPageLayout::Point).size());
    for (qint64 page = pages.first; page <= pages.last; ++page) {
        done = page - pages.first;
        if (progress && !progress(done, total)) {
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

// A PDF is written by Qt's PDF writer through a PdfTarget, set up as the printer is.
PrintRun writePdf(PageCanvas& canvas, const QPrinter& printer, const Pages& pages,
                  const PrintProgress& progress) {
    if (printer.outputFileName().isEmpty())
        return PrintRun::Failed;
    PdfTarget target(printer.outputFileName());
    if (!target.start())
        return PrintRun::Failed;
    QPdfWriter writer(&target);
    writer.setPageLayout(printer.pageLayout());
    writer.setResolution(printer.resolution());
    writer.setTitle(printer.docName());
    writer.setCreator(printer.creator());
    const PrintRun run = drawPages(canvas, writer, printer.resolution(), pages,
                                   printer.colorMode() == QPrinter::GrayScale, progress, [] {});
    if (run != PrintRun::Completed) {
        target.discard();
        return run;
    }
    return target.finish() ? PrintRun::Completed : PrintRun::Failed;
}

} // namespace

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
