#include "platform/workerpriority.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A niceness of 10 gives a worker about a tenth of the weight of a thread at the default.
constexpr int workerNiceness = 10;

} // namespace

void yieldToInterface() {
    // Linux schedules threads one by one, so the niceness of one thread is its own.
    static thread_local const bool lowered = [] {
        return setpriority(PRIO_PROCESS, id_t(gettid()), workerNiceness) == 0;
    }();
    (void)lowered;
}

QThreadPool* newWorkerPool() {
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    return pool;
}
