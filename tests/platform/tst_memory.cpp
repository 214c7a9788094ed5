#include "platform/memory.h"

#include <QImage>
#include <QTest>
#include <QThreadPool>
#include <malloc.h>

class MemoryTest : public QObject {
    Q_OBJECT

private slots:
    // Decoded images freed on a worker thread leave nothing of theirs in the allocator's pools,
    // whatever sizes came before them.
    void imagesFreedOnWorkersGoBack() {
        returnLargeBlocks();
        const size_t keptBefore = mallinfo2().fordblks;
        QThreadPool workers;
        workers.setMaxThreadCount(1);
        for (const QSize size : {QSize(2000, 1500), QSize(3000, 2000), QSize(2500, 1800)}) {
            workers.start([size] {
                QImage image(size, QImage::Format_RGB32);
                image.fill(Qt::white);
            });
            workers.waitForDone();
        }
        const size_t kept = mallinfo2().fordblks;
        QVERIFY2(kept < keptBefore + (4 << 20),
                 qPrintable(QStringLiteral("%1 bytes kept free, %2 before").arg(kept).arg(keptBefore)));
    }
};

QTEST_GUILESS_MAIN(MemoryTest)
#include "tst_memory.moc"
