#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>
#include <functional>
#include <memory>

class PageCanvas;
class QObject;
class QPrinter;
class QWidget;
class Work;

// Pages of a print canvas, counted from 1.
struct PageRange {
    qint64 location = 0;
    qint64 length = 0;
};

// A print canvas with an owner lays its pages out itself: one sheet per page, stacked.
bool printPageRange(const PageCanvas& canvas, PageRange& range);
// The canvas rectangle (points) of page `page`; the zero rectangle for a page it does not have.
QRectF printPageRect(const PageCanvas& canvas, qint64 page);
// Where the page rectangle starts on the sheet.
QPointF printSheetOrigin(const PageCanvas& canvas, const QRectF& rect);

// How a sheet lies on the paper it is printed on: the work's own paper takes it as it is;
// another paper takes the whole sheet, turned when it lies the other way and shrunk to fit
// (then centred) when it is still too large.
struct SheetFit {
    bool turned = false;
    double scale = 1;
};
SheetFit sheetFit(QSizeF sheet, QSizeF paper);

enum class PrintRun { Completed, Cancelled, Failed };

// Told before each page is drawn how many pages are done out of how many, and again before
// each photo of the page and while the page waits for one (time for the event loop); false
// cancels.
using PrintProgress = std::function<bool(qint64 done, qint64 total)>;

// Draws the pages of a print canvas on the printer, each page on a sheet of its own. A PDF file
// or device that cannot be written ends the run at its first failed write, which is thrown with
// the system's reason; nothing of the file is left in place.
PrintRun runPrintOperation(PageCanvas& canvas, QPrinter& printer, const PrintProgress& progress = {});

// The photos with fewer than 150 pixels per inch over their frame. Reads no image data;
// throws when the layout of a page cannot be computed.
qint64 lowResolutionCount(const Work& work);

// The print description of exactly the work's paper, starting from the last print dialog's choices.
std::unique_ptr<QPrinter> printInfo(const Work& work);
// A print canvas of every page of the work.
std::unique_ptr<PageCanvas> printView(Work& work);
// Prints the work after the quality question and the print dialog, the progress panel above
// `window`; what it has to say goes through the work's status and warnings.
void printPhotos(Work& work, QWidget* window);

// A print on the stack while it lives. The event loop turns inside a print (its dialogs, its
// progress panel, the disk), so what must not happen under one (a quit closing the work and its
// photos) waits until the last one is over.
class PrintUnderWay {
public:
    PrintUnderWay();
    ~PrintUnderWay();
    PrintUnderWay(const PrintUnderWay&) = delete;
    PrintUnderWay& operator=(const PrintUnderWay&) = delete;
};

// Whether a print is under way: from its first question to its report, or a print operation.
bool printRunning();
// Runs `then` on a later turn of the event loop, once no print is under way any more (on the next
// turn when none is); nothing when `context` is gone by then.
void afterPrinting(QObject* context, std::function<void()> then);
