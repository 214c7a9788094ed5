#include "editor/printsession.h"

#include "core/error.h"
#include "core/framegeometry.h"
#include "core/imagesource.h"
#include "core/photo.h"
#include "editor/work.h"
#include "platform/workerpriority.h"

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

namespace {

PrintSession*& running() {
    static PrintSession* session = nullptr;
    return session;
}

// Decoded pixels allowed ahead of the painter, ready or being decoded: 48 MB at four bytes a
// pixel, three whole A4 sheets or a dozen photos at four a sheet.
constexpr double aheadPixels = 12e6;

// The memory that the decodes of print runs fill at once. Each decode waits until those running
// leave room for what it will hold, so the photos decoded at once fit in a few camera photos
// whatever the layout; one larger than the whole allowance runs alone.
class DecodeAllowance {
public:
    explicit DecodeAllowance(qint64 bytes) : m_whole(units(bytes)), m_free(m_whole) {}

    // Held from construction to destruction.
    class Held {
    public:
        Held(DecodeAllowance* allowance, qint64 bytes)
            : m_allowance(allowance), m_units(allowance ? std::min(units(bytes), allowance->m_whole) : 0) {
            if (m_allowance)
                m_allowance->m_free.acquire(m_units);
        }
        ~Held() {
            if (m_allowance)
                m_allowance->m_free.release(m_units);
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        DecodeAllowance* m_allowance;
        int m_units;
    };

private:
    static int units(qint64 bytes) {
        constexpr qint64 unit = 1 << 20;
        return int(std::clamp<qint64>((bytes + unit - 1) / unit, 0, std::numeric_limits<int>::max()));
    }

    const int m_whole;
    QSemaphore m_free;
};

// Two camera photos decoded at half size for whole sheets at once, or every decoder at work on
// photos four to a sheet.
DecodeAllowance& decodeAllowance() {
    static DecodeAllowance allowance(qint64(96) << 20);
    return allowance;
}

struct Decoded {
    QImage image;
    std::optional<Error> error;
};

QSize printSize(QSize upright, QSizeF needed) {
    if (!(needed.width() > 0 && needed.height() > 0))
        return upright;
    const double scale = std::max(needed.width() / upright.width(), needed.height() / upright.height());
    if (!(scale < 1))
        return upright;
    const auto side = [scale](int pixels) { return std::clamp(int(std::ceil(pixels * scale)), 1, pixels); };
    return {side(upright.width()), side(upright.height())};
}

bool sameNeed(QSizeF a, QSizeF b) {
    // The planning pass and the drawing reach the same size through different transforms.
    const auto close = [](double x, double y) {
        return std::abs(x - y) <= 1e-6 * std::max(1.0, std::abs(x));
    };
    return close(a.width(), b.width()) && close(a.height(), b.height());
}

QImage decodeWithin(const Photo& photo, QSizeF neededPixels, DecodeAllowance* allowance) {
    if (const auto source = ImageSource::open(photo.file)) {
        const QSize upright = source->uprightSize();
        if (!upright.isEmpty()) {
            const QSize size = printSize(upright, neededPixels);
            const DecodeAllowance::Held held(allowance, source->readBytes(size));
            QImage image = source->read(size);
            if (!image.isNull())
                return image;
        }
    }
    // The full decode either succeeds after all or throws the reason.
    return photo.fullImage();
}

QImage decodeShades(const Photo& photo, QSizeF needed, bool grey, DecodeAllowance* allowance = nullptr) {
    QImage image = decodeWithin(photo, needed, allowance);
    return grey ? image.convertToFormat(QImage::Format_Grayscale8) : image;
}

const QImage& standIn() {
    static const QImage stand(1, 1, QImage::Format_RGB32);
    return stand;
}

// The decoders of every print run: all cores but the one the GUI thread needs to draw the pages
// and keep the window live, each giving way to the GUI thread when the machine is busy. A run
// that ends early does not wait for the decodes it started.
QThreadPool& decoders() {
    static QThreadPool* pool = [] {
        // Image readers must not outlive the application that loaded their plugins.
        qAddPostRoutine([] { decoders().waitForDone(); });
        return newWorkerPool();
    }();
    return *pool;
}

Decoded decodeJob(const std::shared_ptr<std::atomic<bool>>& stop, const Photo& photo, QSizeF needed,
                  bool grey) {
    if (*stop)
        return {}; // the run ended before this photo's turn
    yieldToInterface();
    try {
        return {decodeShades(photo, needed, grey, &decodeAllowance()), std::nullopt};
    } catch (const Error& error) {
        return {QImage(), error};
    }
}

} // namespace

QImage decodeForPrint(const Photo& photo, QSizeF neededPixels) {
    return decodeWithin(photo, neededPixels, nullptr);
}

struct PrintSession::Job {
    Photo photo;
    QSizeF needed;
    QFuture<Decoded> result;
    bool started = false;

    double pixels() const { return needed.width() * needed.height(); }
};

PrintSession::PrintSession(const Work& work, double dotsPerInch, bool grey, KeepGoing keepGoing)
    : m_work(work), m_dotsPerInch(dotsPerInch), m_grey(grey), m_keepGoing(std::move(keepGoing)),
      m_stop(std::make_shared<std::atomic<bool>>(false)), m_outer(running()) {
    running() = this;
}

// The look-ahead window, not the thread count, bounds the memory: decodes still running when a
// run is cancelled finish on their own and are dropped; those not begun are skipped.
PrintSession::~PrintSession() {
    running() = m_outer;
    *m_stop = true;
    m_queue.clear();
}

PrintSession* PrintSession::current() {
    return running();
}

void PrintSession::preparePage(qint64 page) {
    const qint64 pages = m_work.pageCount();
    const auto enough = [&] {
        return m_plannedPages > page && m_queue.size() >= size_t(2 * decoders().maxThreadCount());
    };
    while (m_plannedPages < pages && !enough())
        plan(m_plannedPages++);
    start();
}

// A drawing pass that decodes nothing but notes which image each photo asks for and at what size.
void PrintSession::plan(qint64 page) {
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    m_planning = true;
    try {
        m_work.drawPage(painter, page, mm, true);
    } catch (const Error&) {
        // The real drawing meets the failure again and reports it.
    }
    m_planning = false;
}

void PrintSession::enqueue(const Photo& photo, QSizeF needed) {
    // Copies of one photo at one size share a single decode.
    for (const auto& job : m_queue) {
        if (job->photo.file == photo.file && sameNeed(job->needed, needed)) {
            m_queue.push_back(job);
            return;
        }
    }
    m_queue.push_back(std::make_shared<Job>(Job{photo, needed, {}, false}));
}

void PrintSession::start() {
    double pending = 0;
    size_t running = 0;
    for (const auto& job : m_queue) {
        if (running >= size_t(2 * decoders().maxThreadCount()))
            return;
        if (!job->started) {
            if (running > 0 && pending + job->pixels() > aheadPixels)
                return;
            job->result = QtConcurrent::run(&decoders(), decodeJob, m_stop, job->photo, job->needed, m_grey);
            job->started = true;
        }
        pending += job->pixels();
        ++running;
    }
}

QImage PrintSession::image(const Photo& photo, QSizeF drawnPixels) {
    const double dotsPerInch = m_planning ? 72 : m_dotsPerInch; // planning draws in points
    const QSizeF needed = drawnPixels * (printPixelsPerInch / dotsPerInch);
    if (m_planning) {
        enqueue(photo, needed);
        return standIn();
    }
    if (*m_stop)
        return standIn();
    const auto found = std::find_if(m_queue.begin(), m_queue.end(), [&](const auto& job) {
        return job->photo.file == photo.file && sameNeed(job->needed, needed);
    });
    if (found == m_queue.end())
        return decodeShades(photo, needed, m_grey);
    // Photos planned before this one and not asked for belong to a page that failed.
    const std::shared_ptr<Job> job = *found;
    m_queue.erase(m_queue.begin(), found + 1);
    if (!job->started) {
        job->result = QtConcurrent::run(&decoders(), decodeJob, m_stop, job->photo, job->needed, m_grey);
        job->started = true;
    }
    start();
    if (!awaitDecode(job)) {
        *m_stop = true;
        return standIn();
    }
    const Decoded decoded = job->result.result();
    if (decoded.error)
        throw *decoded.error;
    return decoded.image;
}

// The window stays live while a page waits for its photos: the event loop turns until the
// decode ends, woken by the decode's own end, and the run may be cancelled meanwhile.
bool PrintSession::awaitDecode(const std::shared_ptr<Job>& job) {
    if (!m_keepGoing)
        return true;
    QFutureWatcher<Decoded> watcher; // posts an event when the decode ends
    watcher.setFuture(job->result);
    while (m_keepGoing()) {
        if (job->result.isFinished())
            return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return false;
}
