/*
 * Tests the page layout functions. cells divides a sheet into a grid of count equal cells and
 * returns the first used ones. equalCapacity and equalCells place boxes of the photo size from the
 * settings. naturalPhotoCells arranges photos in rows at their own proportions. Grid and natural
 * rows go through check, which accepts either a list of cells compared within a tolerance or a
 * thrown Error whose description must match the row's message, so one table covers both layouts
 * and refusals. Sheets are width by height in millimetres, and most expected cells can be worked
 * out from sheet, margin and gap.
 */
#include "core/cellgeometry.h"
#include "core/error.h"
#include "core/pagesettings.h"

#include <QTest>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using Cells = QList<QRectF>;
using Sizes = QList<QSizeF>;

const QSizeF a4Portrait(210, 297);
const QSizeF a4Landscape(297, 210);
const QSizeF a5Portrait(148, 210);
// Non-finite inputs; each row that uses one expects refusal or zero capacity.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Expected error descriptions, compared word for word with what the thrown Error reports.
const QString invalidLayout = QStringLiteral("Geçersiz yerleşim.");
const QString gapsTooLarge = QStringLiteral("Boşluklar kâğıt için çok büyük.");
const QString invalidPhotos = QStringLiteral("Otomatik yerleşim için geçerli fotoğraf ölçüleri gerekiyor.");
const QString marginsTooLarge = QStringLiteral("Kenar payları kâğıda sığmıyor.");
const QString noRows = QStringLiteral("Fotoğraflar bu boşluk ayarlarıyla kâğıda sığmıyor.");

// Settings that differ from the defaults only in photo box size and count, with count 4 unless
// given.
PageSettings boxes(double width, double height, qint64 count = 4) {
    PageSettings s;
    s.photoWidth = width;
    s.photoHeight = height;
    s.count = count;
    return s;
}

// The tolerance is inclusive.
bool near(double a, double b, double tolerance) {
    return std::abs(a - b) <= tolerance;
}

// Compares lists of cells side by side, reporting the first cell that differs.
void compareCells(const Cells& actual, const Cells& expected, double tolerance) {
    // Sizes are compared first. A failed QCOMPARE returns from this helper, so the loop never
    // reads past the shorter list.
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const QRectF& a = actual[i];
        const QRectF& e = expected[i];
        const bool same = near(a.x(), e.x(), tolerance) && near(a.y(), e.y(), tolerance) &&
                          near(a.width(), e.width(), tolerance) && near(a.height(), e.height(), tolerance);
        // Seventeen significant digits show a double in full, so near misses are visible in the
        // message.
        QVERIFY2(same, qPrintable(QStringLiteral("cell %1: (%2, %3, %4, %5), expected (%6, %7, %8, %9)")
                                      .arg(i)
                                      .arg(a.x(), 0, 'g', 17)
                                      .arg(a.y(), 0, 'g', 17)
                                      .arg(a.width(), 0, 'g', 17)
                                      .arg(a.height(), 0, 'g', 17)
                                      .arg(e.x(), 0, 'g', 17)
                                      .arg(e.y(), 0, 'g', 17)
                                      .arg(e.width(), 0, 'g', 17)
                                      .arg(e.height(), 0, 'g', 17)));
    }
}

// Runs a computation that either yields cells or throws; checks the outcome against the row.
void check(const std::function<Cells()>& compute, const Cells& expected, const QString& message,
           double tolerance = 1e-9) {
    try {
        const Cells actual = compute();
        // A returned list is right only when no message was expected.
        QVERIFY2(message.isEmpty(), qPrintable(QStringLiteral("no error, expected: ") + message));
        compareCells(actual, expected, tolerance);
    } catch (const Error& e) {
        // A thrown Error must carry exactly the row's message; with an empty message, any error
        // fails here.
        QCOMPARE(e.description(), message);
    }
}

} // namespace

class CellGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void grid_data() {
        QTest::addColumn<QSizeF>("sheet");
        QTest::addColumn<double>("margin");
        QTest::addColumn<double>("gap");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<Cells>("expected");
        QTest::addColumn<QString>("message");

        // The inner area is 194 by 281 after margins of 8. Two columns with one gap of 3 give
        // cells (194 − 3) / 2 = 95.5 wide, and two rows give (281 − 3) / 2 = 139 high, with the
        // second row starting at 8 + 139 + 3 = 150. The lone third cell is centred at (210 − 95.5)
        // / 2 = 57.25.
        QTest::newRow("a4 portrait 4-up, 3 used: short row centred")
            << a4Portrait << 8.0 << 3.0 << qint64(4) << qint64(3)
            << Cells{{8, 8, 95.5, 139}, {106.5, 8, 95.5, 139}, {57.25, 150, 95.5, 139}} << QString();
        // The landscape inner width is 297 − 16 = 281. Three columns with two gaps are (281 − 6) /
        // 3 = 275 / 3 each, and x steps by that width plus 3.
        const double third = 275.0 / 3;
        QTest::newRow("a4 landscape 3-up side by side")
            << a4Landscape << 8.0 << 3.0 << qint64(3) << qint64(3)
            << Cells{{8, 8, third, 194}, {11 + third, 8, third, 194}, {14 + 2 * third, 8, third, 194}}
            << QString();
        // The same arithmetic runs down the height. Only two of the three cells are used, so two
        // come back.
        QTest::newRow("a4 portrait 3-up stacked")
            << a4Portrait << 8.0 << 3.0 << qint64(3) << qint64(2)
            << Cells{{8, 8, 194, 275.0 / 3}, {8, 11 + 275.0 / 3, 194, 275.0 / 3}} << QString();
        // Margin 10 leaves 190 by 277. Two columns of (190 − 4) / 2 = 93 and three rows of (277 −
        // 8) / 3 = 269 / 3 result, and the single used cell is centred across at (210 − 93) / 2 =
        // 58.5.
        QTest::newRow("one cell of a 6-up row sits in the middle")
            << a4Portrait << 10.0 << 4.0 << qint64(6) << qint64(1) << Cells{{58.5, 10, 93, 269.0 / 3}}
            << QString();
        // On a square sheet two cells stack as one column of two rows.
        QTest::newRow("square sheet: columns from the root")
            << QSizeF(100, 100) << 0.0 << 0.0 << qint64(2) << qint64(2)
            << Cells{{0, 0, 100, 50}, {0, 50, 100, 50}} << QString();
        // No used cells is no error when the grid fits.
        QTest::newRow("used 0 fits") << a4Portrait << 8.0 << 3.0 << qint64(36) << qint64(0) << Cells{}
                                     << QString();

        // Count must lie between 1 and 36 and used between 0 and count. Margin must be a
        // non-negative number, and gap a number.
        QTest::newRow("count 0") << a4Portrait << 8.0 << 3.0 << qint64(0) << qint64(0) << Cells{}
                                 << invalidLayout;
        QTest::newRow("count 37") << a4Portrait << 8.0 << 3.0 << qint64(37) << qint64(1) << Cells{}
                                  << invalidLayout;
        QTest::newRow("used over count")
            << a4Portrait << 8.0 << 3.0 << qint64(4) << qint64(5) << Cells{} << invalidLayout;
        QTest::newRow("used negative")
            << a4Portrait << 8.0 << 3.0 << qint64(4) << qint64(-1) << Cells{} << invalidLayout;
        QTest::newRow("margin negative")
            << a4Portrait << -1.0 << 3.0 << qint64(4) << qint64(1) << Cells{} << invalidLayout;
        QTest::newRow("margin nan") << a4Portrait << notANumber << 3.0 << qint64(4) << qint64(1) << Cells{}
                                    << invalidLayout;
        QTest::newRow("gap nan") << a4Portrait << 8.0 << notANumber << qint64(4) << qint64(1) << Cells{}
                                 << invalidLayout;
        // Width 16 less two margins of 8 leaves 0, which is refused even though no cell is used.
        QTest::newRow("zero width, used 0")
            << QSizeF(16, 297) << 8.0 << 3.0 << qint64(1) << qint64(0) << Cells{} << gapsTooLarge;
        // A5 with margin 30 leaves 88 across and 150 down, too little for 36 cells with gaps of 20
        // between them.
        QTest::newRow("a5 margin 30 gap 20, 36 cells")
            << a5Portrait << 30.0 << 20.0 << qint64(36) << qint64(0) << Cells{} << gapsTooLarge;
        // A height of 30 less two margins of 8 leaves 14 for the rows and their gaps of 3.
        QTest::newRow("zero height only")
            << QSizeF(210, 30) << 8.0 << 3.0 << qint64(36) << qint64(1) << Cells{} << gapsTooLarge;
    }
    void grid() {
        QFETCH(QSizeF, sheet);
        QFETCH(double, margin);
        QFETCH(double, gap);
        QFETCH(qint64, count);
        QFETCH(qint64, used);
        QFETCH(Cells, expected);
        QFETCH(QString, message);
        // check calls the lambda at once, so capturing the fetched values by reference is enough.
        check([&] { return cells(sheet, margin, gap, count, used); }, expected, message);
    }

    // The shape of the full grid, read from the size of its cells on a sheet without margin or gap.
    void gridShape_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("3 portrait") << qint64(3) << false << 1 << 3;
        QTest::newRow("3 landscape") << qint64(3) << true << 3 << 1;
        // Five portrait cells use 2 columns and 3 rows, leaving the last row short.
        QTest::newRow("5 portrait") << qint64(5) << false << 2 << 3;
        QTest::newRow("6 landscape") << qint64(6) << true << 3 << 2;
        QTest::newRow("8 portrait") << qint64(8) << false << 2 << 4;
        // Both 10 and 12 use a 3 by 4 grid.
        QTest::newRow("10 portrait") << qint64(10) << false << 3 << 4;
        QTest::newRow("12 portrait") << qint64(12) << false << 3 << 4;
        QTest::newRow("36 landscape") << qint64(36) << true << 6 << 6;
    }
    void gridShape() {
        QFETCH(qint64, count);
        QFETCH(bool, landscape);
        QFETCH(int, columns);
        QFETCH(int, rows);
        // Without margin or gap, each cell is exactly sheet / columns by sheet / rows, so dividing
        // recovers the shape. With 5 portrait on 240 by 360, for example, a cell is 120 by 120.
        const QSizeF sheet = landscape ? QSizeF(360, 240) : QSizeF(240, 360);
        const Cells grid = cells(sheet, 0, 0, count, count);
        QCOMPARE(grid.size(), count);
        QCOMPARE(grid.first().width(), sheet.width() / columns);
        QCOMPARE(grid.first().height(), sheet.height() / rows);
        // The last cell must lie in the last row, so no row is left empty. With 5 portrait in 2 by
        // 3, the fifth cell sits at y = 2 × 360 / 3 = 240.
        QCOMPARE(grid.last().y(), (rows - 1) * sheet.height() / rows);
    }

    void equalCapacity_data() {
        QTest::addColumn<QSizeF>("sheet");
        QTest::addColumn<PageSettings>("settings");
        QTest::addColumn<qint64>("capacity");
        // Boxes of 90 by 130 fit two by two on A4 portrait. Capacity stays 4 when count allows 36,
        // and a count of 3 caps it at 3.
        QTest::newRow("90x130, 2 by 2") << a4Portrait << boxes(90, 130) << qint64(4);
        QTest::newRow("90x130, more allowed") << a4Portrait << boxes(90, 130, 36) << qint64(4);
        QTest::newRow("90x130, count 3") << a4Portrait << boxes(90, 130, 3) << qint64(3);
        QTest::newRow("default 100x140") << a4Portrait << PageSettings() << qint64(1);
        // 95.5 is the widest box of which two still fit across. A hair wider leaves one column,
        // halving capacity to 2.
        QTest::newRow("width 95.5 fits twice") << a4Portrait << boxes(95.5, 130) << qint64(4);
        QTest::newRow("width 95.50001 fits once") << a4Portrait << boxes(95.50001, 130) << qint64(2);
        // Boxes that are too tall, too narrow (4.9), NaN or infinite give 0 rather than an error.
        QTest::newRow("height 300 too tall") << a4Portrait << boxes(90, 300) << qint64(0);
        QTest::newRow("width 4.9") << a4Portrait << boxes(4.9, 130) << qint64(0);
        QTest::newRow("height nan") << a4Portrait << boxes(90, notANumber) << qint64(0);
        QTest::newRow("width inf") << a4Portrait << boxes(infinity, 130) << qint64(0);
        // The notebook-cover preset fits two boxes side by side on A4 landscape.
        QTest::newRow("covers preset") << a4Landscape << PageSettings::a5NotebookCovers << qint64(2);
    }
    void equalCapacity() {
        QFETCH(QSizeF, sheet);
        QFETCH(PageSettings, settings);
        QFETCH(qint64, capacity);
        QCOMPARE(::equalCapacity(sheet, settings), capacity);
    }

    void equalCells_data() {
        QTest::addColumn<QSizeF>("sheet");
        QTest::addColumn<PageSettings>("settings");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<Cells>("expected");
        // Boxes keep their size and the block is centred. Across, 90 + 3 + 90 = 183 leaves (210 −
        // 183) / 2 = 13.5 on each side; down, 130 + 3 + 130 = 263 leaves 17. The short second row
        // is centred at (210 − 90) / 2 = 60.
        QTest::newRow("90x130, 3 used")
            << a4Portrait << boxes(90, 130) << qint64(3)
            << Cells{{13.5, 17, 90, 130}, {106.5, 17, 90, 130}, {60, 150, 90, 130}};
        // One box is centred both ways: (210 − 90) / 2 = 60 across and (297 − 130) / 2 = 83.5
        // down.
        QTest::newRow("one box centred on the sheet")
            << a4Portrait << boxes(90, 130, 1) << qint64(1) << Cells{{60, 83.5, 90, 130}};
        // The preset boxes, 148 + 1 + 148 = 297, fill the sheet with a gap of 1. A single box is
        // centred at (297 − 148) / 2 = 74.5.
        QTest::newRow("covers, 2 used") << a4Landscape << PageSettings::a5NotebookCovers << qint64(2)
                                        << Cells{{0, 0, 148, 210}, {149, 0, 148, 210}};
        QTest::newRow("covers, 1 used")
            << a4Landscape << PageSettings::a5NotebookCovers << qint64(1) << Cells{{74.5, 0, 148, 210}};
        // When nothing is used or nothing fits, equalCells returns an empty list instead of
        // throwing.
        QTest::newRow("used 0") << a4Portrait << boxes(90, 130) << qint64(0) << Cells{};
        QTest::newRow("width 4.9") << a4Portrait << boxes(4.9, 130) << qint64(1) << Cells{};
        QTest::newRow("nothing fits") << a4Portrait << boxes(90, 300) << qint64(1) << Cells{};
    }
    void equalCells() {
        QFETCH(QSizeF, sheet);
        QFETCH(PageSettings, settings);
        QFETCH(qint64, used);
        QFETCH(Cells, expected);
        compareCells(::equalCells(sheet, settings, used), expected, 1e-9);
    }

    void natural_data() {
        QTest::addColumn<QSizeF>("sheet");
        QTest::addColumn<double>("margin");
        QTest::addColumn<double>("gap");
        QTest::addColumn<Sizes>("pixels");
        QTest::addColumn<Cells>("expected");
        QTest::addColumn<QString>("message");

        // One square fills the inner width of 194 and is centred down at (297 − 194) / 2 = 51.5.
        QTest::newRow("one square") << a4Portrait << 8.0 << 3.0 << Sizes{{500, 500}}
                                    << Cells{{8, 51.5, 194, 194}} << QString();
        // One row of both would be a thin strip: two rows cover more.
        QTest::newRow("two 3:2 in two rows")
            << a4Portrait << 8.0 << 3.0 << Sizes{{3000, 2000}, {3000, 2000}}
            << Cells{{8, 53.0 / 3, 194, 388.0 / 3}, {8, 150, 194, 388.0 / 3}} << QString();
        // The first photo takes a row of its own, 194 by 194 × 3 / 4 = 145.5. The second row sets
        // 4:3 and 3:4 at one height h, with 4h/3 + 3h/4 + 3 = 194, so h = 191 × 12 / 25 = 91.68
        // and the widths are 122.24 and 68.76. The block, 145.5 + 3 + 91.68 = 240.18 high, is
        // centred at y = 28.41.
        QTest::newRow("landscape, landscape, portrait")
            << a4Portrait << 8.0 << 3.0 << Sizes{{4000, 3000}, {4000, 3000}, {3000, 4000}}
            << Cells{{8, 28.41, 194, 145.5}, {8, 176.91, 122.24, 91.68}, {133.24, 176.91, 68.76, 91.68}}
            << QString();
        // A 10:1 panorama becomes 194 by 19.4, centred down at (297 − 19.4) / 2 = 138.8.
        QTest::newRow("panorama stays a strip")
            << a4Portrait << 8.0 << 3.0 << Sizes{{10000, 1000}} << Cells{{8, 138.8, 194, 19.4}} << QString();
        // Too tall for the sheet: the row shrinks and is centred across.
        QTest::newRow("tall pair shrinks")
            << a4Portrait << 8.0 << 3.0 << Sizes{{1000, 4000}, {1000, 4000}}
            << Cells{{33.25, 8, 70.25, 281}, {106.5, 8, 70.25, 281}} << QString();
        // An empty list gives no cells and no error even when the margins leave no room, though a
        // negative margin is still refused further down.
        QTest::newRow("empty list, margins too large")
            << a4Portrait << 105.0 << 3.0 << Sizes{} << Cells{} << QString();
        // A lone photo has no neighbour, so a gap of 300 changes nothing.
        QTest::newRow("one photo ignores a huge gap")
            << a4Portrait << 8.0 << 300.0 << Sizes{{500, 500}} << Cells{{8, 51.5, 194, 194}} << QString();

        // More than 36 photos is refused as invalid photo sizes, and so are a zero, NaN or
        // infinite side, a negative margin and a NaN gap.
        QTest::newRow("37 photos") << a4Portrait << 8.0 << 3.0 << Sizes(37, QSizeF(10, 10)) << Cells{}
                                   << invalidPhotos;
        QTest::newRow("height 0") << a4Portrait << 8.0 << 3.0 << Sizes{{10, 10}, {10, 0}} << Cells{}
                                  << invalidPhotos;
        QTest::newRow("width nan") << a4Portrait << 8.0 << 3.0 << Sizes{{notANumber, 10}} << Cells{}
                                   << invalidPhotos;
        QTest::newRow("height inf") << a4Portrait << 8.0 << 3.0 << Sizes{{10, infinity}} << Cells{}
                                    << invalidPhotos;
        QTest::newRow("negative margin, empty list")
            << a4Portrait << -1.0 << 3.0 << Sizes{} << Cells{} << invalidPhotos;
        QTest::newRow("gap nan") << a4Portrait << 8.0 << notANumber << Sizes{{10, 10}} << Cells{}
                                 << invalidPhotos;
        // Margins of 105 on each side use the whole 210 of width.
        QTest::newRow("margin half the width")
            << a4Portrait << 105.0 << 3.0 << Sizes{{10, 10}} << Cells{} << marginsTooLarge;
        // Two photos need a gap of 300 between them whether they share a row or are stacked, and
        // the sheet has room for neither.
        QTest::newRow("gap fits no row")
            << a4Portrait << 8.0 << 300.0 << Sizes{{10, 10}, {10, 10}} << Cells{} << noRows;
    }
    void natural() {
        QFETCH(QSizeF, sheet);
        QFETCH(double, margin);
        QFETCH(double, gap);
        QFETCH(Sizes, pixels);
        QFETCH(Cells, expected);
        QFETCH(QString, message);
        check([&] { return naturalPhotoCells(sheet, margin, gap, pixels); }, expected, message);
    }

    // A full page of mixed photos: whole, in proportion, in order, inside the margins, never overlapping.
    void naturalFullPage() {
        Sizes pixels;
        // Thirty-six photos, the most allowed, cycling through 3:4, 4:3 and 3:1.
        for (int i = 0; i < 36; ++i)
            pixels.append(i % 3 == 0   ? QSizeF(3000, 4000)
                          : i % 3 == 1 ? QSizeF(4000, 3000)
                                       : QSizeF(6000, 2000));
        const double margin = 8, gap = 3;
        const Cells layout = naturalPhotoCells(a4Portrait, margin, gap, pixels);
        QCOMPARE(layout.size(), pixels.size());
        const QRectF inner(margin, margin, 210 - 2 * margin, 297 - 2 * margin);
        for (qsizetype i = 0; i < layout.size(); ++i) {
            const QRectF& cell = layout[i];
            // Each cell must keep its photo's aspect ratio within 1e-9.
            QVERIFY(near(cell.width() / cell.height(), pixels[i].width() / pixels[i].height(), 1e-9));
            QVERIFY(cell.left() >= inner.left() - 1e-9 && cell.right() <= inner.right() + 1e-9);
            QVERIFY(cell.top() >= inner.top() - 1e-9 && cell.bottom() <= inner.bottom() + 1e-9);
            if (i == 0)
                continue;
            const QRectF& before = layout[i - 1];
            // Cells in one row share the same top, so exact equality tells rows apart. A cell in
            // the same row must start one gap after the previous cell ends, and a new row must
            // start at least one gap below it.
            const bool sameRow = cell.y() == before.y();
            QVERIFY(sameRow ? near(cell.x(), before.right() + gap, 1e-9)
                            : cell.y() >= before.bottom() + gap - 1e-9);
        }
    }
};

// Runs without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(CellGeometryTest)
#include "tst_cellgeometry.moc"
