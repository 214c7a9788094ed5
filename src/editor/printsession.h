#pragma once

#include <QImage>
#include <QSizeF>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class Work;
struct Photo;

// Print images are decoded at 300 pixels per inch of the rectangle they are drawn into, never
// with more pixels than the file has.
constexpr double printPixelsPerInch = 300;

// The photo's image file decoded upright for `neededPixels`: the aspect ratio is kept and
// both sides reach the needed size unless the file has fewer pixels. Throws when the file
// cannot be read. Safe on any thread.
QImage decodeForPrint(const Photo& photo, QSizeF neededPixels);

// One print run's supply of images. While the single painter draws a page, the images of
// the next photos are decoded in parallel, in drawing order and a bounded number ahead, so
// memory does not grow with the number of photos. Made on the main thread around the drawing
// of the pages.
class PrintSession {
public:
    // Asked before each image is handed out and again while it is being decoded, after the
    // event loop may have turned; false cancels the run.
    using KeepGoing = std::function<bool()>;

    // `dotsPerInch` is the resolution of the device that the pages are painted on; `grey`
    // hands out the images in shades of grey. Without `keepGoing` an image is waited for
    // without turning the event loop.
    PrintSession(const Work& work, double dotsPerInch, bool grey = false, KeepGoing keepGoing = {});
    ~PrintSession();
    PrintSession(const PrintSession&) = delete;
    PrintSession& operator=(const PrintSession&) = delete;

    // The session of the print run in progress, if any.
    static PrintSession* current();

    // Call before page `page` (0-based) is drawn: starts decoding its images and those after it.
    void preparePage(qint64 page);

    // The image of a photo whose image rectangle covers `drawnPixels` device pixels. Once the
    // run is cancelled, a stand-in of one pixel, at once.
    QImage image(const Photo& photo, QSizeF drawnPixels);

    // Whether `keepGoing` said no; the page being drawn is then not to be finished.
    bool cancelled() const { return *m_stop; }

private:
    struct Job;

    void plan(qint64 page);
    void enqueue(const Photo& photo, QSizeF needed);
    void start();
    bool awaitDecode(const std::shared_ptr<Job>& job);

    const Work& m_work;
    double m_dotsPerInch;
    bool m_grey;
    KeepGoing m_keepGoing;
    bool m_planning = false;
    qint64 m_plannedPages = 0;
    std::deque<std::shared_ptr<Job>> m_queue;  // in drawing order
    std::shared_ptr<std::atomic<bool>> m_stop; // cancelled; seen by the decodes this run started
    PrintSession* m_outer;
};
