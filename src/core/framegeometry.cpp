/*
 * Computes where photo frames and their images sit on a sheet, in millimetres, reading every
 * rectangle through the rect accessors so that a negative width or height counts as its normalized
 * rectangle. movedFrame, boundedFrame and resizedFrame clamp their results toward the page, from 0
 * up to its width and height. resizedFrame passes a drag to free resizing, which moves only the
 * edges its handle touches, or to proportional resizing, which scales about the opposite handle.
 * Handle numbers follow frameHandles' order.
 */
#include "core/framegeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace rect;

namespace {

// The shortest side that a resize leaves, in millimetres.
constexpr double minimumSide = 4;

// At least 0, and 0 for a value that is not a number.
double atLeastZero(double value) {
    // A NaN fails the comparison and becomes 0.
    return value > 0 ? value : 0.0;
}

// At least `floor`, which also replaces a value that is not a number.
double atLeast(double value, double floor) {
    return value >= floor ? value : floor;
}

// Handles 0, 6 and 7 are the left column in frameHandles' order, and each test below picks one
// edge the same way.
bool movesLeft(qint64 handle) {
    return handle == 0 || handle == 6 || handle == 7;
}
bool movesTop(qint64 handle) {
    return handle == 0 || handle == 1 || handle == 2;
}
bool movesRight(qint64 handle) {
    return handle == 2 || handle == 3 || handle == 4;
}
bool movesBottom(qint64 handle) {
    return handle == 4 || handle == 5 || handle == 6;
}

QRectF freelyResized(const QRectF& frame, qint64 handle, QPointF delta, QSizeF page) {
    double left = minX(frame), top = minY(frame), right = maxX(frame), bottom = maxY(frame);
    // The left edge stops minimumSide short of the right edge and at 0: for an edge at 10 with the
    // right edge at 50 and delta.x 45, min(55, 46) gives 46.
    if (movesLeft(handle))
        left = atLeastZero(std::min(minX(frame) + delta.x(), maxX(frame) - minimumSide));
    if (movesTop(handle))
        top = atLeastZero(std::min(minY(frame) + delta.y(), maxY(frame) - minimumSide));
    // The right edge stays at least minimumSide past the left edge, and never past the page width.
    if (movesRight(handle))
        right = std::min(atLeast(maxX(frame) + delta.x(), minX(frame) + minimumSide), page.width());
    if (movesBottom(handle))
        bottom = std::min(atLeast(maxY(frame) + delta.y(), minY(frame) + minimumSide), page.height());
    return QRectF(left, top, right - left, bottom - top);
}

// The largest scale about the anchor that keeps an edge at `offset` from it on [0, side].
double scaleLimit(double limit, double offset, double anchor, double side) {
    // An edge right of or below the anchor reaches the page's far side at this scale: an anchor at
    // 20 with the edge 30 beyond it on a 100-wide page gives (100 - 20) / 30 ≈ 2.67.
    if (offset > 0)
        return std::min(limit, (side - anchor) / offset);
    if (offset < 0)
        return std::min(limit, (0 - anchor) / offset);
    return limit;
}

QRectF proportionallyResized(const QRectF& frame, qint64 handle, QPointF delta, QSizeF page) {
    const auto handles = frameHandles(frame);
    const QPointF p = handles[handle];
    // The anchor is the handle opposite the dragged one, four steps round: handle 1 pairs with 5.
    const QPointF a = handles[(handle + 4) % 8];
    const QPointF v = p - a;
    // The dragged handle's new position projected on the line from the anchor through it.
    const double wanted =
        ((delta.y() + v.y()) * v.y() + (delta.x() + v.x()) * v.x()) / (v.y() * v.y() + v.x() * v.x());

    // Each of the four edges can only lower this limit.
    double largest = std::numeric_limits<double>::max();
    largest = scaleLimit(largest, minX(frame) - a.x(), a.x(), page.width());
    largest = scaleLimit(largest, maxX(frame) - a.x(), a.x(), page.width());
    largest = scaleLimit(largest, minY(frame) - a.y(), a.y(), page.height());
    largest = scaleLimit(largest, maxY(frame) - a.y(), a.y(), page.height());
    // The scale at which the shorter side becomes minimumSide: a 20 × 8 frame gives max(0.2, 0.5)
    // = 0.5.
    double smallest = std::max(minimumSide / width(frame), minimumSide / height(frame));
    // When the page allows less than the minimum size, the page limit wins.
    if (smallest > largest)
        smallest = largest;
    const double scale = std::max(smallest, std::min(wanted, largest));
    return QRectF(scale * (minX(frame) - a.x()) + a.x(), scale * (minY(frame) - a.y()) + a.y(),
                  width(frame) * scale, height(frame) * scale);
}

} // namespace

bool sameRect(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

QRectF imageRect(QSizeF pixels, const QRectF& cell, bool fill, double zoom) {
    const double pw = pixels.width(), ph = pixels.height();
    const double cw = width(cell), ch = height(cell);
    // Covering takes the larger ratio and fitting the smaller: 4000 × 3000 pixels fitted into a
    // 100 × 50 cell scale by 50 / 3000, giving about 66.7 × 50.
    const double scale = fill ? std::max(ch / ph, cw / pw) : std::min(ch / ph, cw / pw);
    // A zoom that is not a number reads as the largest.
    double z = 3;
    if (zoom < 3)
        z = zoom > 0.25 ? zoom : 0.25;
    const double s = z * scale;
    return QRectF(midX(cell) - (pw * s) * 0.5, midY(cell) - 0.5 * (s * ph), pw * s, s * ph);
}

QRectF boundedFrame(const QRectF& frame, QSizeF page) {
    // r never exceeds 1, so a frame can only shrink: a 420-wide frame on a 210-wide page halves.
    const double r = std::min(std::min(page.height() / height(frame), page.width() / width(frame)), 1.0);
    const double newWidth = std::max(width(frame) * r, 0.1);
    const double newHeight = std::max(height(frame) * r, 0.1);
    const double x = midX(frame) - newWidth * 0.5;
    const double y = midY(frame) - newHeight * 0.5;
    // min() comes before atLeastZero(), so a frame still wider than the page lands at 0.
    return QRectF(atLeastZero(std::min(x, page.width() - newWidth)),
                  atLeastZero(std::min(y, page.height() - newHeight)), newWidth, newHeight);
}

QRectF movedFrame(const QRectF& frame, QPointF delta, QSizeF page) {
    const double x = minX(frame) + delta.x();
    const double y = minY(frame) + delta.y();
    return QRectF(atLeastZero(std::min(x, page.width() - width(frame))),
                  atLeastZero(std::min(y, page.height() - height(frame))), width(frame), height(frame));
}

std::array<QPointF, 8> frameHandles(const QRectF& f) {
    return {QPointF(minX(f), minY(f)), QPointF(midX(f), minY(f)), QPointF(maxX(f), minY(f)),
            QPointF(maxX(f), midY(f)), QPointF(maxX(f), maxY(f)), QPointF(midX(f), maxY(f)),
            QPointF(minX(f), maxY(f)), QPointF(minX(f), midY(f))};
}

QRectF resizedFrame(const QRectF& frame, qint64 handle, QPointF delta, QSizeF page, bool preserveAspect) {
    // A handle number that names no handle leaves every edge where it is, in both modes.
    if (!preserveAspect || handle < 0 || handle > 7)
        return freelyResized(frame, handle, delta, page);
    return proportionallyResized(frame, handle, delta, page);
}
