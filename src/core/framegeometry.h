#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>

// Frames of photos on a sheet, in millimetres (origin top-left, y down).

// Typographic points per millimetre; frames become points only when drawn or printed.
constexpr double mm = 72 / 25.4;

// Rectangle accessors that read a negative width or height as the normalized rectangle.
namespace rect {
inline double minX(const QRectF& r) {
    return r.width() < 0 ? r.x() + r.width() : r.x();
}
inline double minY(const QRectF& r) {
    return r.height() < 0 ? r.y() + r.height() : r.y();
}
inline double width(const QRectF& r) {
    return r.width() < 0 ? -r.width() : r.width();
}
inline double height(const QRectF& r) {
    return r.height() < 0 ? -r.height() : r.height();
}
inline double maxX(const QRectF& r) {
    return minX(r) + width(r);
}
inline double maxY(const QRectF& r) {
    return minY(r) + height(r);
}
inline double midX(const QRectF& r) {
    return minX(r) + width(r) * 0.5;
}
inline double midY(const QRectF& r) {
    return minY(r) + height(r) * 0.5;
}
} // namespace rect

// Exact comparison of position and size; QRectF's own == is fuzzy.
bool sameRect(const QRectF& a, const QRectF& b);

// Where an image of the given pixel size is drawn for a cell: fitted whole, or covering the
// cell when `fill`, then zoomed (0.25 to 3) about the cell's centre.
QRectF imageRect(QSizeF pixels, const QRectF& cell, bool fill, double zoom);

// The frame scaled down about its centre when larger than the page, then moved onto it.
QRectF boundedFrame(const QRectF& frame, QSizeF page);

// The frame moved by delta and kept on the page; its size stays.
QRectF movedFrame(const QRectF& frame, QPointF delta, QSizeF page);

// The eight resize handles, clockwise from the top-left corner.
std::array<QPointF, 8> frameHandles(const QRectF& frame);

// The frame after dragging `handle` by delta from where the drag started. Free resizing moves
// the handle's edges; proportional resizing scales about the opposite handle.
QRectF resizedFrame(const QRectF& frame, qint64 handle, QPointF delta, QSizeF page, bool preserveAspect);
