#include "platform/memory.h"

#include <QFile>
#include <QImage>
#include <QTest>
#include <QThreadPool>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A photo decoded for print at 4 a sheet on A4: 8.7 MB of pixels.
constexpr QSize photoSize(1240, 1748);
constexpr qint64 photoBytes = qint64(photoSize.width()) * photoSize.height() * 4;

// Pages the calling thread has faulted in so far.
long threadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// A decode as the print's and the import's workers make one: every pixel written, then freed.
long decodeFaults() {
    const long before = threadFaults();
    QImage image(photoSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    return threadFaults() - before;
}

} // namespace

class MemoryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareMemory(); } // as the program starts

    // Photo after photo, a worker writes its pixels into the pages the one before used, not into
    // fresh ones the system has to fault in and clear.
    void photoPagesAreReused() {
        QThreadPool workers;
        workers.setMaxThreadCount(1);
        long faults = 0;
        for (int round = 0; round < 4; ++round) {
            workers.start([&faults] { faults = decodeFaults(); });
            workers.waitForDone();
        }
        const long pages = long(photoBytes / sysconf(_SC_PAGESIZE));
        QVERIFY2(faults < pages / 10, qPrintable(QStringLiteral("%1 of %2 pages faulted in").arg(faults).arg(pages)));
    }

    // Once a job is over and the loop idles, what the workers freed goes back to the system,
    // from every worker's pool.
    void freedPagesGoBackOnceIdle() {
        constexpr int threads = 4;
        const qint64 before = residentBytes();
        QThreadPool workers;
        workers.setMaxThreadCount(threads);
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < threads; ++i)
                workers.start([] { decodeFaults(); });
            workers.waitForDone();
        }
        returnFreedMemorySoon();
        QTRY_VERIFY2_WITH_TIMEOUT(residentBytes() < before + photoBytes / 2,
                                  qPrintable(QStringLiteral("%1 MB more resident than before the job")
                                                 .arg((residentBytes() - before) >> 20)),
                                  10000);
    }
};

QTEST_GUILESS_MAIN(MemoryTest)
#include "tst_memory.moc"
