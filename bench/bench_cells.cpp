#include "core/cellgeometry.h"

#include <QTest>

// The automatic layout of a full page of 36 mixed photos, recomputed whenever the sheet,
// margin, gap or a photo's pixel size changes.
class CellsBenchmark : public QObject {
    Q_OBJECT

private slots:
    void naturalPhotoCells36() {
        QList<QSizeF> pixels;
        for (int i = 0; i < 36; ++i)
            pixels.append(i % 3 == 0   ? QSizeF(3000, 4000)
                          : i % 3 == 1 ? QSizeF(4000, 3000)
                                       : QSizeF(6000, 2000));
        QList<QRectF> layout;
        QBENCHMARK {
            layout = naturalPhotoCells(QSizeF(210, 297), 8, 3, pixels);
        }
        QCOMPARE(layout.size(), pixels.size());
    }
};

QTEST_GUILESS_MAIN(CellsBenchmark)
#include "bench_cells.moc"
