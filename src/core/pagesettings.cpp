/*
 * Holds and checks the page layout a project stores, which is read from and written to JSON
 * through jsonread. validate() rejects out-of-range counts, margins and gaps, photo sides outside
 * 5 to 420, an equal-size layout in which no box fits, and any grid that cells() refuses.
 * equalCapacity() and equalCells() place same-size boxes of commonWidth() by commonHeight(). The
 * margin limits how many boxes fit, and the boxes are then centred on the whole sheet, each row on
 * its own. Sizes are in millimetres, so A4 is 210 by 297.
 */
#include "core/pagesettings.h"

#include "core/cellgeometry.h"
#include "core/error.h"
#include "core/jsonread.h"

#include <algorithm>
#include <cmath>

namespace {

// A floored count of boxes as an integer; nothing for negative or not-a-number values.
qint64 wholeCount(double value) {
    // Testing !(floored > 0) also sends NaN to zero, and the cap at 1e9 keeps the cast within
    // qint64 for huge or infinite quotients.
    const double floored = std::floor(value);
    if (!(floored > 0))
        return 0;
    return static_cast<qint64>(std::min(floored, 1e9));
}

// Boxes of width `box` that fit across `side` with the given margin and gap.
qint64 boxesAcross(double side, double box, double margin, double gap) {
    // n boxes need n*box + (n-1)*gap, so adding one gap to the usable side and dividing by box+gap
    // counts them, and the 0.00001 keeps an exact fit from flooring down. Example: 297 across,
    // margin 0, box 148, gap 1 gives 298/149 = 2 boxes.
    return wholeCount((((side - (margin + margin)) + gap) + 0.00001) / (box + gap));
}

} // namespace

qint64 equalCapacity(QSizeF sheet, const PageSettings& settings) {
    const double w = settings.commonWidth();
    const double h = settings.commonHeight();
    // A side below 5 or not finite gives zero capacity, which validate() reports as not fitting in
    // equal-size mode.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 5 || h < 5)
        return 0;
    const double m = double(settings.margin);
    const double g = double(settings.gap);
    const qint64 columns = boxesAcross(sheet.width(), w, m, g);
    const qint64 rows = boxesAcross(sheet.height(), h, m, g);
    // No more than count boxes are offered even when more fit. Example: boxes of 148 by 210 on a
    // 297 by 210 sheet give 2 columns by (211/211) 1 row, so capacity is 2.
    return std::min(columns * rows, settings.count);
}

QList<QRectF> equalCells(QSizeF sheet, const PageSettings& settings, qint64 used) {
    const qint64 capacity = equalCapacity(sheet, settings);
    // Nothing is placed when no box fits or none is asked for.
    if (capacity < 1 || used < 1)
        return {};
    const double w = settings.commonWidth();
    const double h = settings.commonHeight();
    const double g = double(settings.gap);
    const qint64 columns = boxesAcross(sheet.width(), w, double(settings.margin), g);
    // perRow is at least 1, so the divisions below never divide by zero, and no larger than the
    // capacity.
    const qint64 perRow = std::min(std::max<qint64>(columns, 1), capacity);

    // The block is centred on the whole sheet; the margin only limits how many fit.
    const qint64 rowCount = (used + perRow - 1) / perRow;
    // Centres all rows and the gaps between them vertically; one row of 210 on a 210 sheet gives
    // top 0.
    const double top = ((sheet.height() - double(rowCount) * h) - double(rowCount - 1) * g) * 0.5;
    QList<QRectF> result;
    result.reserve(used);
    for (qint64 i = 0; i < used; ++i) {
        const qint64 column = i % perRow;
        const qint64 row = i / perRow;
        // k counts the boxes in this row: full rows hold perRow and the last holds the remainder.
        // For example, with used 5 and perRow 3, row 0 has k = 3 and row 1 has k = 2.
        const qint64 k = std::min(used - row * perRow, perRow);
        // Each row is centred on its own; two boxes of 148 with a gap of 1 on a 297 sheet give
        // (297 - 296 - 1) / 2 = 0.
        const double left = ((sheet.width() - double(k) * w) - double(k - 1) * g) * 0.5;
        result.append(QRectF(left + double(column) * (w + g), top + double(row) * (h + g), w, h));
    }
    return result;
}

// Two 148 by 210 boxes side by side on landscape A4, with no margin and a gap of 1; the last two
// flags are left absent.
const PageSettings PageSettings::a5NotebookCovers{
    .paper = QStringLiteral("A4"),
    .count = 2,
    .margin = 0,
    .gap = 1,
    .aspect = 0,
    .horizontal = true,
    .equalSize = true,
    .photoWidth = 148.0,
    .photoHeight = 210.0,
    .cropToFill = false,
    .automaticLayout = std::nullopt,
    .cutMarks = std::nullopt,
};

// Compares only some fields with the preset, allowing photo sides within 0.01 of 148 and 210, and
// ignores aspect, cropToFill, automaticLayout and cutMarks.
bool PageSettings::matchesA5NotebookCovers() const {
    return paper == QLatin1String("A4") && horizontal && count == 2 && margin == 0 && gap == 1 &&
           equalSize == true && photoWidth && photoHeight && std::abs(*photoWidth - 148) < 0.01 &&
           std::abs(*photoHeight - 210) < 0.01;
}

namespace {

bool knownPaper(const QString& paper) {
    return paper == QLatin1String("A3") || paper == QLatin1String("A4") || paper == QLatin1String("A5");
}

bool photoSideOk(const std::optional<double>& side) {
    return !side || (std::isfinite(*side) && *side >= 5 && *side <= 420);
}

} // namespace

void PageSettings::validate() const {
    if (!knownPaper(paper) || count < 1 || count > 36 || margin < 0 || margin > 30 || gap < 0 || gap > 20 ||
        aspect < 0 || aspect > 1)
        throw issue(QStringLiteral("Projedeki sayfa ayarları geçersiz."));
    // knownPaper has passed, so the page size here is always valid.
    const QSizeF page = pageSize(paper, horizontal);
    if (!photoSideOk(photoWidth) || !photoSideOk(photoHeight))
        throw issue(QStringLiteral("Fotoğraf ölçüsü 0,5–42 cm arasında olmalı."));
    // Only an explicit equalSize of true demands an equal-size fit; when it is absent or false,
    // this check is skipped.
    if (equalSize == true && equalCapacity(page, *this) < 1)
        throw issue(QStringLiteral("Bu ölçü kâğıda sığmıyor. Ölçüyü veya kenar payını küçültün."));
    // The grid must fit in every mode; its own error tells why not.
    cells(page, double(margin), double(gap), count, 0);
}

// Optional fields are written only when set, so fromJson reads them back still absent.
QJsonObject PageSettings::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("paper"), paper);
    o.insert(QStringLiteral("count"), count);
    o.insert(QStringLiteral("margin"), margin);
    o.insert(QStringLiteral("gap"), gap);
    o.insert(QStringLiteral("aspect"), aspect);
    o.insert(QStringLiteral("horizontal"), horizontal);
    if (equalSize)
        o.insert(QStringLiteral("equalSize"), *equalSize);
    if (photoWidth)
        o.insert(QStringLiteral("photoWidth"), *photoWidth);
    if (photoHeight)
        o.insert(QStringLiteral("photoHeight"), *photoHeight);
    if (cropToFill)
        o.insert(QStringLiteral("cropToFill"), *cropToFill);
    if (automaticLayout)
        o.insert(QStringLiteral("automaticLayout"), *automaticLayout);
    if (cutMarks)
        o.insert(QStringLiteral("cutMarks"), *cutMarks);
    return o;
}

// Ranges are not checked here; validate() does that. A margin of 2.5 throws a wrong-type error,
// because integer() takes only whole numbers.
PageSettings PageSettings::fromJson(const QJsonObject& o) {
    using namespace jsonread;
    PageSettings s;
    s.paper = string(o, QStringLiteral("paper"));
    s.count = integer(o, QStringLiteral("count"));
    s.margin = integer(o, QStringLiteral("margin"));
    s.gap = integer(o, QStringLiteral("gap"));
    s.aspect = integer(o, QStringLiteral("aspect"));
    s.horizontal = boolean(o, QStringLiteral("horizontal"));
    s.equalSize = optionalBoolean(o, QStringLiteral("equalSize"));
    s.photoWidth = optionalNumber(o, QStringLiteral("photoWidth"));
    s.photoHeight = optionalNumber(o, QStringLiteral("photoHeight"));
    s.cropToFill = optionalBoolean(o, QStringLiteral("cropToFill"));
    s.automaticLayout = optionalBoolean(o, QStringLiteral("automaticLayout"));
    s.cutMarks = optionalBoolean(o, QStringLiteral("cutMarks"));
    return s;
}

// Each paper is stored portrait, and horizontal swaps the sides; an unknown paper gives an invalid
// QSizeF.
QSizeF pageSize(const QString& paper, bool horizontal) {
    QSizeF portrait;
    if (paper == QLatin1String("A3"))
        portrait = QSizeF(297, 420);
    else if (paper == QLatin1String("A4"))
        portrait = QSizeF(210, 297);
    else if (paper == QLatin1String("A5"))
        portrait = QSizeF(148, 210);
    else
        return QSizeF();
    return horizontal ? portrait.transposed() : portrait;
}
