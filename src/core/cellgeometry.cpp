/*
 * Computes cell rectangles for photos on a sheet in two ways: an n-up grid of equal cells, or
 * justified rows that keep each photo's own proportions. cells picks a near-square grid from the
 * cell count, turns it to the sheet's orientation and centres each row by the cells it holds.
 * naturalPhotoCells builds one Rows table of aspect ratios, prefix sums and natural row heights,
 * asks Rows::breaks for the least-uneven split at each row count, scales and centres that split,
 * and keeps the best-scoring layout. Invalid input or a sheet too small throws an issue.
 */
#include "core/cellgeometry.h"

#include "core/error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

QList<QRectF> cells(QSizeF sheet, double margin, double gap, qint64 count, qint64 used) {
    // Written as !(x >= 0) so that a NaN margin or gap is refused along with negative ones.
    if (count < 1 || count > 36 || used < 0 || used > count || !(margin >= 0) || !(gap >= 0))
        throw issue(QStringLiteral("Geçersiz yerleşim."));
    // s is the floor of the square root, at least 1, and n the ceiling of count / s; for count 7,
    // s = 2 and n = 4, so a wide sheet gets 4 columns by 2 rows (8 cells ≥ 7) and a tall one 2
    // columns by 4 rows.
    const qint64 s = std::max<qint64>(1, static_cast<qint64>(std::sqrt(static_cast<double>(count))));
    const qint64 n = (count + s - 1) / s;
    const bool wide = sheet.width() > sheet.height();
    const qint64 columns = wide ? n : s;
    const qint64 rows = wide ? s : n;

    const double innerWidth = sheet.width() - (margin + margin);
    const double cellWidth = (innerWidth - double(columns - 1) * gap) / double(columns);
    const double cellHeight = ((sheet.height() - (margin + margin)) - double(rows - 1) * gap) / double(rows);
    // The negated comparison also catches NaN, as well as gaps and margins that leave a cell zero
    // or negative.
    if (!(cellWidth > 0) || !(cellHeight > 0))
        throw issue(QStringLiteral("Boşluklar kâğıt için çok büyük."));

    QList<QRectF> result;
    result.reserve(used);
    for (qint64 i = 0; i < used; ++i) {
        const qint64 column = i % columns;
        const qint64 row = i / columns;
        // Cells actually in this row; for used 5 and 4 columns, row 1 holds min(5 − 4, 4) = 1
        // cell, which is then centred alone.
        const qint64 k = std::min(used - row * columns, columns);
        // Each row is centred by the cells it actually holds.
        const double offset = (innerWidth - (double(k - 1) * gap + double(k) * cellWidth)) * 0.5;
        const double x = (offset + margin) + double(column) * (cellWidth + gap);
        const double y = margin + double(row) * (cellHeight + gap);
        result.append(QRectF(x, y, cellWidth, cellHeight));
    }
    return result;
}

namespace {

// One row-count candidate of the automatic layout: rows as [k, j) photo ranges.
struct RowBreaks {
    double cost = infinity;
    std::vector<std::pair<qsizetype, qsizetype>> rows;
};

// The photos' aspect ratios with their prefix sums and each possible row's natural height.
struct Rows {
    qsizetype n = 0;
    std::vector<double> aspect;
    std::vector<double> prefix;
    std::vector<double> height; // n+1 × n+1, [k][j]; not a number where the gaps leave no width

    Rows(const QList<QSizeF>& pixels, double innerWidth, double gap) : n(pixels.size()) {
        aspect.reserve(n);
        prefix.assign(1, 0.0);
        for (const QSizeF& size : pixels) {
            aspect.push_back(size.width() / size.height());
            prefix.push_back(prefix.back() + aspect.back());
        }
        // NaN marks every pair never filled: ranges with k ≥ j and rows whose gaps leave no width.
        height.assign((n + 1) * (n + 1), std::numeric_limits<double>::quiet_NaN());
        for (qsizetype k = 0; k < n; ++k) {
            for (qsizetype j = k + 1; j <= n; ++j) {
                // A row of j − k photos loses j − k − 1 gaps; dividing its width by the summed
                // aspects gives the shared height at which they fill it exactly: width 200, gap
                // 10, aspects 1.5 and 0.5 give height 95 and widths 142.5 + 10 + 47.5 = 200.
                const double width = innerWidth - double(j - k - 1) * gap;
                if (width > 0)
                    at(k, j) = width / (prefix[j] - prefix[k]);
            }
        }
    }
    // Row-major index into the (n+1) × (n+1) table.
    double& at(qsizetype k, qsizetype j) { return height[k * (n + 1) + j]; }
    double at(qsizetype k, qsizetype j) const { return height[k * (n + 1) + j]; }

    // Least total squared deviation from the target height over `count` rows.
    RowBreaks breaks(qsizetype count, double target) const {
        const qsizetype w = n + 1;
        // The squared error of each possible row depends on the target only; stored [j][k].
        // A row the gaps leave no width for keeps an infinite error, so it never wins.
        std::vector<double> error(w * w, infinity);
        for (qsizetype k = 0; k < n; ++k) {
            for (qsizetype j = k + 1; j <= n; ++j) {
                const double h = at(k, j);
                if (!std::isnan(h)) {
                    // Relative deviation, so error is independent of scale: height 120 against
                    // target 100 gives e = 0.2 and an error of 0.04.
                    const double e = (h - target) / target;
                    error[j * w + k] = e * e;
                }
            }
        }
        // cost[r][j] is the least total error placing photos [0, j) in r rows; from[r][j] is where
        // that split's last row starts. cost[0][0] = 0: no photos in no rows.
        std::vector<double> cost((count + 1) * w, infinity);
        std::vector<qsizetype> from((count + 1) * w, 0);
        cost[0] = 0;
        for (qsizetype r = 1; r <= count; ++r) {
            // Later rows need one photo each, so j stops where they still fit.
            for (qsizetype j = r; j <= n - (count - r); ++j) {
                // Unreachable starts cost +∞, and +∞ never beats +∞, so nothing needs skipping.
                const double* before = &cost[(r - 1) * w];
                // Reading error as [j][k] keeps the inner loop over k on contiguous memory.
                const double* rowError = &error[j * w];
                double best = infinity;
                qsizetype bestK = 0;
                // k starts at r − 1 because each of the r − 1 earlier rows needs at least one
                // photo.
                for (qsizetype k = r - 1; k < j; ++k) {
                    const double candidate = before[k] + rowError[k];
                    // Strict < keeps the smallest k among equal costs.
                    if (candidate < best) {
                        best = candidate;
                        bestK = k;
                    }
                }
                cost[r * w + j] = best;
                from[r * w + j] = bestK;
            }
        }
        RowBreaks result;
        // Stays infinite when no split into count rows has every row with positive width.
        result.cost = cost[count * w + n];
        if (!std::isfinite(result.cost))
            return result;
        result.rows.resize(count);
        qsizetype j = n;
        // Walks the recorded starts back from the last photo, filling rows from the bottom one up.
        for (qsizetype r = count; r >= 1; --r) {
            const qsizetype k = from[r * w + j];
            result.rows[r - 1] = {k, j};
            j = k;
        }
        return result;
    }
};

} // namespace

QList<QRectF> naturalPhotoCells(QSizeF sheet, double margin, double gap, const QList<QSizeF>& pixels) {
    const QString invalid = QStringLiteral("Otomatik yerleşim için geçerli fotoğraf ölçüleri gerekiyor.");
    const qsizetype n = pixels.size();
    if (n > 36)
        throw issue(invalid);
    if (!(margin >= 0) || !(gap >= 0))
        throw issue(invalid);
    // Every size must be finite and positive, so every aspect ratio and prefix sum is finite and
    // positive.
    for (const QSizeF& size : pixels) {
        if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || !(size.width() > 0) ||
            !(size.height() > 0))
            throw issue(invalid);
    }
    // No photos returns empty before the sheet is checked, so even a sheet too small for its
    // margins is accepted then.
    if (n == 0)
        return {};
    const double innerWidth = sheet.width() - (margin + margin);
    const double innerHeight = sheet.height() - (margin + margin);
    if (innerWidth <= 0 || innerHeight <= 0)
        throw issue(QStringLiteral("Kenar payları kâğıda sığmıyor."));

    const Rows rows(pixels, innerWidth, gap);
    double bestScore = -infinity;
    QList<QRectF> best;
    QList<QRectF> layout;
    layout.reserve(n);
    // Every row count from one row to one photo per row is tried.
    for (qsizetype count = 1; count <= n; ++count) {
        const double verticalGaps = double(count - 1) * gap;
        const double available = innerHeight - verticalGaps;
        const double target = available / double(count);
        // Skips counts whose vertical gaps use up the whole inner height.
        if (!(target > 0))
            continue;
        const RowBreaks breaks = rows.breaks(count, target);
        if (!std::isfinite(breaks.cost))
            continue;

        double natural = 0;
        for (const auto& [k, j] : breaks.rows)
            natural += rows.at(k, j);
        // Rows shrink together when too tall for the sheet, and never grow.
        const double f = std::min(available / natural, 1.0);
        // With f below 1 the rows fill the available height exactly; with f = 1 the block is
        // centred vertically: inner height 300, natural 200, one gap of 10 give y = 45 + margin.
        double y = ((innerHeight - natural * f) - verticalGaps) * 0.5 + margin;
        layout.clear();
        for (const auto& [k, j] : breaks.rows) {
            const double rowH = rows.at(k, j) * f;
            // At f = 1 a row spans the inner width exactly and x is just the margin; shrunk rows
            // are centred horizontally.
            double x =
                (innerWidth - (double(j - k - 1) * gap + (rows.prefix[j] - rows.prefix[k]) * rowH)) * 0.5 +
                margin;
            for (qsizetype t = k; t < j; ++t) {
                layout.append(QRectF(x, y, rows.aspect[t] * rowH, rowH));
                x = x + (rows.aspect[t] * rowH + gap);
            }
            y = y + (rowH + gap);
        }
        double covered = 0;
        for (const QRectF& cell : layout)
            covered += cell.height() * cell.width();
        // The evenness penalty never exceeds 0.01: coverage of the inner area comes first.
        const double score =
            std::min(breaks.cost / double(count), 1.0) * (-0.01) + covered / (innerWidth * innerHeight);
        // Strict > keeps the fewer-row layout when scores tie.
        if (score > bestScore) {
            bestScore = score;
            best = layout;
        }
    }
    // Every layout has n cells, so a different size means best stayed empty because every row
    // count was skipped.
    if (best.size() != n)
        throw issue(QStringLiteral("Fotoğraflar bu boşluk ayarlarıyla kâğıda sığmıyor."));
    return best;
}
