/*
 * Times DocumentScanner::enhance on one generated 7300 x 5470 page and checks that the result
 * keeps the input's size.
 */
#include "editor/documentscanner.h"

#include <QImage>
#include <QTest>

class BenchDocumentScanner : public QObject {
    Q_OBJECT

private slots:
    // A 40-megapixel photograph of a page, the largest image a work accepts.
    void enhanceLargePage() {
        QImage page(7300, 5470, QImage::Format_RGB32);
        // Paints dark marks wherever (x/7 + y/11) % 9 is zero, on a light ground whose red channel
        // varies with x.
        for (int y = 0; y < page.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
            for (int x = 0; x < page.width(); ++x)
                line[x] = (x / 7 + y / 11) % 9 == 0 ? qRgb(30, 30, 40) : qRgb(190 + x % 40, 185, 170);
        }
        QImage result;
        QBENCHMARK {
            result = DocumentScanner::enhance(page);
        }
        QCOMPARE(result.size(), page.size());
    }
};

QTEST_GUILESS_MAIN(BenchDocumentScanner)
#include "bench_documentscanner.moc"
