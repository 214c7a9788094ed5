/*
 * Checks the free frame-geometry functions against hand-worked rectangles on millimetre sheets
 * such as A4 at 210 × 297. The functions cover laying an image of a given pixel size into a cell,
 * keeping a frame on the page, moving it, resizing it by one of eight handles, and comparing two
 * rectangles. Each data-driven slot is a QTest `_data`/fetch pair whose rows carry inputs and the
 * expected result. Rectangles from imageRect, boundedFrame, movedFrame and resizedFrame go through
 * compareRect with a 1e-9 tolerance, while frameHandles and sameRect are checked exactly. Rows
 * with NaN, negative sizes and out-of-range handles pin down the fallback each function takes for
 * bad input.
 */
#include "core/framegeometry.h"

#include <QTest>
#include <cmath>
#include <limits>

namespace {

// Sheet sizes in millimetres: movedFrame always moves on the portrait sheet and every boundedFrame
// row uses the landscape one.
const QSizeF a4Portrait(210, 297);
const QSizeF a4Landscape(297, 210);
// Passed as coordinates, zooms and deltas to show which fallback each function takes for NaN
// input.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Absolute tolerance, wide enough for the rounding left by divisions such as 400/3 on values of a
// few hundred millimetres.
bool near(double a, double b) {
    return std::abs(a - b) <= 1e-9;
}

// Compares all four fields within near() and on failure prints both rectangles with 17 significant
// digits, enough to show a difference in the last bits of a double. QVERIFY2 returns from this
// helper only, but the failure is already recorded against the calling test row.
void compareRect(const QRectF& actual, const QRectF& expected) {
    const bool same = near(actual.x(), expected.x()) && near(actual.y(), expected.y()) &&
                      near(actual.width(), expected.width()) && near(actual.height(), expected.height());
    QVERIFY2(same, qPrintable(QStringLiteral("(%1, %2, %3, %4), expected (%5, %6, %7, %8)")
                                  .arg(actual.x(), 0, 'g', 17)
                                  .arg(actual.y(), 0, 'g', 17)
                                  .arg(actual.width(), 0, 'g', 17)
                                  .arg(actual.height(), 0, 'g', 17)
                                  .arg(expected.x(), 0, 'g', 17)
                                  .arg(expected.y(), 0, 'g', 17)
                                  .arg(expected.width(), 0, 'g', 17)
                                  .arg(expected.height(), 0, 'g', 17)));
}

} // namespace

class FrameGeometryTest : public QObject {
    Q_OBJECT

private slots:
    // The 1e-15 tolerance is far tighter than near(), so the constant must match to almost full
    // double precision.
    void pointsPerMillimetre() { QVERIFY(std::abs(mm - 2.834645669291339) < 1e-15); }

    // Worked for the 4000 × 3000 image in the 100 mm square: fit takes the smaller scale 100/4000
    // = 0.025, giving 100 × 75 centred at y = (100 − 75)/2 = 12.5. Fill takes the larger scale
    // 100/3000, giving 133.3 × 100 at x = −50/3. Zoom scales about the cell centre, is held to
    // 0.25–3, and treats NaN as 3, so zoom 0.1 gives 25 × 18.75 at (37.5, 40.625).
    void imageRect_data() {
        QTest::addColumn<QSizeF>("pixels");
        QTest::addColumn<QRectF>("cell");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QRectF>("expected");
        const QSizeF landscape(4000, 3000);
        const QRectF square(0, 0, 100, 100);
        QTest::newRow("fit") << landscape << square << false << 1.0 << QRectF(0, 12.5, 100, 75);
        QTest::newRow("fill") << landscape << square << true << 1.0 << QRectF(-50.0 / 3, 0, 400.0 / 3, 100);
        QTest::newRow("fit zoom 2") << landscape << square << false << 2.0 << QRectF(-50, -25, 200, 150);
        QTest::newRow("zoom 0.1 acts as 0.25")
            << landscape << square << false << 0.1 << QRectF(37.5, 40.625, 25, 18.75);
        QTest::newRow("zoom 5 acts as 3")
            << landscape << square << false << 5.0 << QRectF(-100, -62.5, 300, 225);
        QTest::newRow("zoom nan acts as 3")
            << landscape << square << false << notANumber << QRectF(-100, -62.5, 300, 225);
        // Scale min(100/3000, 50/4000) = 0.0125 gives 37.5 × 50, centred across at 10 + (100 −
        // 37.5)/2 = 41.25.
        QTest::newRow("portrait in a wide cell")
            << QSizeF(3000, 4000) << QRectF(10, 20, 100, 50) << false << 1.0 << QRectF(41.25, 20, 37.5, 50);
        // The cell is normalised first to (0, 0, 100, 100), so the result equals the fit row.
        QTest::newRow("cell with negative size")
            << landscape << QRectF(100, 100, -100, -100) << false << 1.0 << QRectF(0, 12.5, 100, 75);
    }
    void imageRect() {
        QFETCH(QSizeF, pixels);
        QFETCH(QRectF, cell);
        QFETCH(bool, fill);
        QFETCH(double, zoom);
        QFETCH(QRectF, expected);
        compareRect(::imageRect(pixels, cell, fill, zoom), expected);
    }

    void boundedFrame_data() {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QRectF>("expected");
        // Scaling by 297/400 = 0.7425 about the centre (190, 40) gives 297 × 74.25 at (41.5,
        // 2.875). The frame is then moved left to x = 0, while y is kept because it already fits.
        QTest::newRow("too wide: scaled about its centre, then moved on")
            << QRectF(-10, -10, 400, 100) << a4Landscape << QRectF(0, 2.875, 297, 74.25);
        // Scaling by 0.5 about (50, 210) gives 50 × 210 at y = 105, which is then moved up to 0.
        QTest::newRow("too tall") << QRectF(0, 0, 100, 420) << a4Landscape << QRectF(25, 0, 50, 210);
        QTest::newRow("fits") << QRectF(10, 10, 50, 50) << a4Landscape << QRectF(10, 10, 50, 50);
        QTest::newRow("hangs off the right")
            << QRectF(280, 10, 50, 50) << a4Landscape << QRectF(247, 10, 50, 50);
        // A width below 0.1 is raised to 0.1 about its centre 10.025, so x becomes 9.975.
        QTest::newRow("0.05 wide keeps 0.1")
            << QRectF(10, 10, 0.05, 20) << a4Landscape << QRectF(9.975, 10, 0.1, 20);
        // Normalised to (10, 10, 50, 50) before the size and position checks.
        QTest::newRow("negative size") << QRectF(60, 60, -50, -50) << a4Landscape << QRectF(10, 10, 50, 50);
        // A NaN coordinate is placed at 0.
        QTest::newRow("x nan") << QRectF(notANumber, 10, 50, 50) << a4Landscape << QRectF(0, 10, 50, 50);
    }
    void boundedFrame() {
        QFETCH(QRectF, frame);
        QFETCH(QSizeF, page);
        QFETCH(QRectF, expected);
        compareRect(::boundedFrame(frame, page), expected);
    }

    void movedFrame_data() {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("inside") << QRectF(10, 10, 50, 50) << QPointF(5, 7) << QRectF(15, 17, 50, 50);
        // x = 10 − 20 = −10 is raised to 0, and y = 310 is lowered to 297 − 50 = 247.
        QTest::newRow("stops at both borders")
            << QRectF(10, 10, 50, 50) << QPointF(-20, 300) << QRectF(0, 247, 50, 50);
        // A frame wider than the 210 mm sheet cannot be clamped on both sides and is held at x =
        // 0.
        QTest::newRow("wider than the sheet sits at 0")
            << QRectF(0, 0, 300, 50) << QPointF(10, 0) << QRectF(0, 0, 300, 50);
        QTest::newRow("delta nan") << QRectF(10, 10, 50, 50) << QPointF(notANumber, 0)
                                   << QRectF(0, 10, 50, 50);
    }
    void movedFrame() {
        QFETCH(QRectF, frame);
        QFETCH(QPointF, delta);
        QFETCH(QRectF, expected);
        compareRect(::movedFrame(frame, delta, a4Portrait), expected);
    }

    // Handles run clockwise from the top-left corner: even indices are corners and odd ones are
    // edge midpoints, so 7 is the left edge and 4 the bottom-right corner. All values are exact,
    // so QCOMPARE needs no tolerance.
    void frameHandles() {
        const auto handles = ::frameHandles(QRectF(20, 20, 50, 40));
        const std::array<QPointF, 8> expected{QPointF(20, 20), QPointF(45, 20), QPointF(70, 20),
                                              QPointF(70, 40), QPointF(70, 60), QPointF(45, 60),
                                              QPointF(20, 60), QPointF(20, 40)};
        for (int h = 0; h < 8; ++h) {
            QCOMPARE(handles[h].x(), expected[h].x());
            QCOMPARE(handles[h].y(), expected[h].y());
        }
    }

    // Handle indices follow frameHandles. In free rows only the dragged edges move: each is
    // clamped to the sheet and to 4 mm short of the opposite edge. A NaN drag sends the
    // bottom-right handle to the 4 mm minimum and the top-left one to the sheet origin. Handles
    // outside 0–7 leave the frame unchanged, and the qint64 column lets a row pass −1.
    void resizedFrame_data() {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<qint64>("handle");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<bool>("preserveAspect");
        QTest::addColumn<QRectF>("expected");
        const QRectF square(20, 20, 50, 50);
        const QRectF wide(20, 20, 50, 40);

        // The left edge would reach 80, past the right edge at 70, so it stops at 70 − 4 = 66,
        // leaving width 4.
        QTest::newRow("free left edge stops 4 mm before the right")
            << square << qint64(7) << QPointF(60, 0) << a4Portrait << false << QRectF(66, 20, 4, 50);
        // The right and bottom edges clamp to 210 and 297, giving 190 × 277 from (20, 20).
        QTest::newRow("free corner stops at the sheet")
            << square << qint64(4) << QPointF(500, 500) << a4Portrait << false << QRectF(20, 20, 190, 277);
        QTest::newRow("free top-left stops at 0")
            << square << qint64(0) << QPointF(-30, -30) << a4Portrait << false << QRectF(0, 0, 70, 70);
        QTest::newRow("free top edge moves only the top")
            << square << qint64(1) << QPointF(7, 5) << a4Portrait << false << QRectF(20, 25, 50, 45);
        QTest::newRow("free right edge ignores vertical drag")
            << square << qint64(3) << QPointF(0, 100) << a4Portrait << false << square;
        // The right edge already sits at 210, so the frame cannot grow and is not widened to 4 mm
        // either.
        QTest::newRow("free sheet wins over 4 mm") << QRectF(208, 20, 2, 50) << qint64(3) << QPointF(10, 0)
                                                   << a4Portrait << false << QRectF(208, 20, 2, 50);
        QTest::newRow("free nan on bottom-right") << square << qint64(4) << QPointF(notANumber, notANumber)
                                                  << a4Portrait << false << QRectF(20, 20, 4, 4);
        QTest::newRow("free nan on top-left") << square << qint64(0) << QPointF(notANumber, notANumber)
                                              << a4Portrait << false << QRectF(0, 0, 70, 70);
        QTest::newRow("free handle 8")
            << square << qint64(8) << QPointF(10, 10) << a4Portrait << false << square;
        QTest::newRow("free handle -1")
            << square << qint64(-1) << QPointF(10, 10) << a4Portrait << false << square;

        // With aspect kept, the square grows by 10 to 60 × 60. At the sheet the smaller room wins:
        // 190 across beats 277 down, so the result is 190 × 190.
        QTest::newRow("kept corner grows")
            << square << qint64(4) << QPointF(10, 10) << a4Portrait << true << QRectF(20, 20, 60, 60);
        QTest::newRow("kept corner stops at the sheet")
            << square << qint64(4) << QPointF(500, 500) << a4Portrait << true << QRectF(20, 20, 190, 190);
        QTest::newRow("kept corner stops at 4 mm")
            << square << qint64(4) << QPointF(-100, -100) << a4Portrait << true << QRectF(20, 20, 4, 4);
        // The 50 × 40 frame gains 10 in height, 40 → 50, so width becomes 50 × 50/40 = 62.5. It is
        // centred on x = 45, giving x = 45 − 31.25 = 13.75, while the bottom stays at 60.
        QTest::newRow("kept top edge")
            << wide << qint64(1) << QPointF(0, -10) << a4Portrait << true << QRectF(13.75, 10, 62.5, 50);
        // Width 50 → 75 makes height 75 × 40/50 = 60, centred on y = 40, so the top moves to 10
        // and x stays at 20.
        QTest::newRow("kept right edge, top limits")
            << wide << qint64(3) << QPointF(25, 0) << a4Portrait << true << QRectF(20, 10, 75, 60);
        QTest::newRow("kept top-left stops at the origin")
            << square << qint64(0) << QPointF(-100, -100) << a4Portrait << true << QRectF(0, 0, 70, 70);
        // On a 3 × 3 sheet the frame can reach only 3 × 3, below the 4 mm size.
        QTest::newRow("kept sheet wins over 4 mm")
            << QRectF(0, 0, 2, 2) << qint64(4) << QPointF(5, 5) << QSizeF(3, 3) << true << QRectF(0, 0, 3, 3);
        QTest::newRow("kept nan shrinks to 4 mm")
            << square << qint64(4) << QPointF(notANumber, 0) << a4Portrait << true << QRectF(20, 20, 4, 4);
        QTest::newRow("kept handle 9")
            << square << qint64(9) << QPointF(10, 10) << a4Portrait << true << square;
    }
    void resizedFrame() {
        QFETCH(QRectF, frame);
        QFETCH(qint64, handle);
        QFETCH(QPointF, delta);
        QFETCH(QSizeF, page);
        QFETCH(bool, preserveAspect);
        QFETCH(QRectF, expected);
        compareRect(::resizedFrame(frame, handle, delta, page, preserveAspect), expected);
    }

    // sameRect compares exactly, unlike compareRect: 0.1 + 0.2 is not the double 0.3, and a
    // rectangle with negative size does not equal its normalised form. NaN never equals itself, so
    // identical NaN rectangles differ.
    void sameRect_data() {
        QTest::addColumn<QRectF>("a");
        QTest::addColumn<QRectF>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << QRectF(1, 2, 3, 4) << QRectF(1, 2, 3, 4) << true;
        QTest::newRow("last bit of x") << QRectF(0.1 + 0.2, 2, 3, 4) << QRectF(0.3, 2, 3, 4) << false;
        QTest::newRow("height") << QRectF(1, 2, 3, 4) << QRectF(1, 2, 3, 4.000000001) << false;
        QTest::newRow("negative size is not its normal form")
            << QRectF(4, 6, -3, -4) << QRectF(1, 2, 3, 4) << false;
        QTest::newRow("nan") << QRectF(notANumber, 2, 3, 4) << QRectF(notANumber, 2, 3, 4) << false;
    }
    void sameRect() {
        QFETCH(QRectF, a);
        QFETCH(QRectF, b);
        QFETCH(bool, same);
        QCOMPARE(::sameRect(a, b), same);
    }
};

// Runs with a QCoreApplication only. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(FrameGeometryTest)
#include "tst_framegeometry.moc"
