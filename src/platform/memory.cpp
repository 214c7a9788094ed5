#include "platform/memory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <malloc.h>

namespace {

// Long enough for the deferred deletions of a closed work and the decodes a cancelled print left
// running; short against anything a person does next.
constexpr int idleDelayMs = 500;

} // namespace

void prepareMemory() {
    // One pool for every thread: the trim cannot reach the free space at the top of a worker's
    // own pool, and each worker's would keep a photo or two.
    mallopt(M_ARENA_MAX, 1);
    // Photos up to the largest block the pool may take come from it, not from mappings of their
    // own that are faulted in page by page and unmapped again; 32 MiB is that largest.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Nor does the pool give its top back while a job runs, only to fault it in again for the
    // next photo: the trim after the job does.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

void returnFreedMemory() {
    malloc_trim(0);
}

void returnFreedMemorySoon() {
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(idleDelayMs);
        // The trim walks the pool page by page under its lock: tens of milliseconds after a print.
        QObject::connect(timer, &QTimer::timeout, [] { QThreadPool::globalInstance()->start(returnFreedMemory); });
    }
    timer->start();
}
