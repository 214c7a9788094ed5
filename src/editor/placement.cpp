// Placement commands: each changes the selected photo's frame, zoom, quarter turns or layer
// order and becomes one placement undo step, recorded only when something changed.
#include "editor/work.h"

#include "core/framegeometry.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace {

// The start of a command that changes the present frame: the placement to record against
// and the frame as shown (manual, else the layout's). Nothing without a selection, or when
// the layout cannot place the photo.
struct Placement {
    PhotoTransform before;
    QRectF frame;
};

std::optional<Placement> startPlacement(Work& work) {
    const auto before = work.transformState();
    if (!before)
        return std::nullopt;
    try {
        return Placement{*before, work.photoFrame(work.selectedPhoto)};
    } catch (const Error&) {
        return std::nullopt;
    }
}

QRectF aboutCentre(const QRectF& frame, double width, double height) {
    const QPointF centre = frame.center();
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

constexpr qint64 highestOrder = std::numeric_limits<qint64>::max();
constexpr qint64 lowestOrder = std::numeric_limits<qint64>::min();

// The highest layer order among the other photos of the page; none when the photo is alone.
std::optional<qint64> topOfOthers(const Work& work) {
    std::optional<qint64> top;
    for (qint64 index : work.indicesForPage(work.page)) {
        const qint64 order = work.photos.at(index).layerOrder;
        if (index != work.selectedPhoto && (!top || order > *top))
            top = order;
    }
    return top;
}

// The selected photo is drawn above the other photos of its page unless it already is.
void raise(Work& work) {
    std::optional<qint64> top = topOfOthers(work);
    if (!top || *top < work.photos.at(work.selectedPhoto).layerOrder)
        return;
    if (*top == highestOrder) {
        work.renumberLayers();
        top = topOfOthers(work);
    }
    work.photos[work.selectedPhoto].layerOrder = *top + 1;
}

// The lowest or highest layer order of the page, the selected photo's included; 0 for none.
qint64 pageBound(const Work& work, bool highest) {
    QList<qint64> orders;
    for (qint64 index : work.indicesForPage(work.page))
        orders.append(work.photos.at(index).layerOrder);
    if (orders.isEmpty())
        return 0;
    return highest ? *std::max_element(orders.begin(), orders.end())
                   : *std::min_element(orders.begin(), orders.end());
}

void restack(Work& work, bool forward) {
    const auto before = work.transformState();
    if (!before)
        return;
    if (pageBound(work, forward) == (forward ? highestOrder : lowestOrder))
        work.renumberLayers();
    Photo& photo = work.photos[work.selectedPhoto];
    photo.layerOrder = forward ? pageBound(work, true) + 1 : pageBound(work, false) - 1;
    work.recordTransform(*before,
                         forward ? QStringLiteral("Öne getirme") : QStringLiteral("Arkaya gönderme"));
    emit work.pageDrawingChanged();
}

} // namespace

void Work::applyFrame(const QRectF& frame) {
    // In equal-size mode every photo keeps its box.
    if (busy || settings.equalSize == true || !hasSelection())
        return;
    QRectF layout;
    try {
        layout = autoFrame(selectedPhoto);
    } catch (const Error&) {
        return;
    }
    const QRectF bounded = boundedFrame(frame, paperSize());
    Photo& photo = photos[selectedPhoto];
    photo.frame = bounded;
    photo.zoom = bounded.width() / layout.width();
    raise(*this);
    emit placementChanged(selectedPhoto);
    documentChanged();
}

void Work::setZoom(double zoom) {
    const auto start = startPlacement(*this);
    if (!start)
        return;
    const QRectF& frame = start->frame;
    const double factor = std::max(zoom, 0.05) / photos[selectedPhoto].zoom;
    applyFrame(aboutCentre(frame, frame.width() * factor, frame.height() * factor));
    // Within a slider drag or a pinch of this photo the steps add up to the one made at its end.
    if (!zoomGesture || zoomGesture->id != start->before.id)
        recordTransform(start->before, QStringLiteral("Boyutlandırma"));
}

void Work::beginZoomGesture() {
    endZoomGesture(); // one that never heard its end still becomes its own step
    zoomGesture = transformState();
}

void Work::endZoomGesture() {
    if (const auto before = std::exchange(zoomGesture, std::nullopt))
        recordTransform(*before, QStringLiteral("Boyutlandırma"));
}

void Work::zoomIn() {
    if (hasSelection())
        setZoom(photos[selectedPhoto].zoom + 0.1);
}

void Work::zoomOut() {
    if (hasSelection())
        setZoom(photos[selectedPhoto].zoom - 0.1);
}

// Back to the layout's own placement; allowed while busy and in equal-size mode.
void Work::resetZoom() {
    const auto before = transformState();
    if (!before)
        return;
    Photo& photo = photos[selectedPhoto];
    photo.frame.reset();
    photo.zoom = 1;
    photo.quarterTurns = 0;
    recordTransform(*before, QStringLiteral("Sıfırlama"));
    refresh();
}

void Work::setDimension(int side, const QString& typed) {
    const auto start = startPlacement(*this);
    if (!start)
        return;
    const QRectF& frame = start->frame;
    const double value = typedLength(typed).value_or(0);
    if (value < 4) {
        emit inspectorChanged(); // the field shows the photo's real size again
        return;
    }
    const double ratio = frame.width() / frame.height();
    const bool keepProportions = settings.aspect == 0;
    double width = frame.width();
    double height = frame.height();
    if (side == 0) {
        width = value;
        if (keepProportions)
            height = value / ratio;
    } else {
        height = value;
        if (keepProportions)
            width = value * ratio;
    }
    applyFrame(QRectF(frame.x(), frame.y(), width, height));
    recordTransform(start->before, QStringLiteral("Boyutlandırma"));
}

void Work::rotatePhoto() {
    const auto start = startPlacement(*this);
    if (!start)
        return;
    const QRectF& frame = start->frame;
    // The turn stays even when the frame may not change (equal size, busy): the photo then
    // turns inside its box.
    qint64& turns = photos[selectedPhoto].quarterTurns;
    turns = ((turns + 1) % 4 + 4) % 4;
    applyFrame(aboutCentre(frame, frame.height(), frame.width()));
    recordTransform(start->before, QStringLiteral("Döndürme"));
    // A refused frame redraws nothing by itself, yet the photo has turned.
    emit pageDrawingChanged();
}

void Work::centerPhoto() {
    const auto start = startPlacement(*this);
    if (!start)
        return;
    const QSizeF sheet = paperSize();
    const QSizeF size = start->frame.size();
    applyFrame(QRectF((sheet.width() - size.width()) / 2, (sheet.height() - size.height()) / 2, size.width(),
                      size.height()));
    recordTransform(start->before, QStringLiteral("Ortalama"));
}

void Work::bringForward() {
    restack(*this, true);
}

void Work::sendBackward() {
    restack(*this, false);
}

// A stored work may carry orders at the very ends of the 64-bit range, where a step above or
// below has no room. The photos are numbered again from 0 in the order they are drawn, which
// keeps every page's stacking, and the edit under way is recorded with the whole work.
void Work::renumberLayers() {
    if (!m_beforeRenumbering)
        m_beforeRenumbering = snapshot();
    QList<qint64> drawn(photos.size());
    std::iota(drawn.begin(), drawn.end(), qint64(0));
    std::stable_sort(drawn.begin(), drawn.end(),
                     [this](qint64 a, qint64 b) { return photos[a].layerOrder < photos[b].layerOrder; });
    for (qsizetype rank = 0; rank < drawn.size(); ++rank)
        photos[drawn[rank]].layerOrder = rank;
}
