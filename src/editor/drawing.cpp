// Drawing the pages of a work. One routine draws a page, so that what the operator sees and
// what is printed agree except for image resolution and the selection marks.
#include "core/framegeometry.h"
#include "editor/pagecanvas.h"
#include "editor/printimage.h"
#include "editor/work.h"
#include "look/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

const QColor surround = Theme::fromHex(0xE9EEEB);
const QColor hintGrey = QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);
const QColor cutLine = QColor::fromRgbF(0.64, 0.68, 0.70);
const QColor cutTick = QColor::fromRgbF(0.43, 0.47, 0.49);
constexpr double shadowSigma = 16.0 / 2; // a blur radius of 16 points
constexpr double shadowReach = 3 * shadowSigma;
constexpr double shadowAlpha = 0.12;
constexpr double shadowOffset = 3;
constexpr double handleSide = 8;

// Saves the painter's state and restores it on every way out, exceptions included.
class SavedState {
public:
    explicit SavedState(QPainter& painter) : m_painter(painter) { m_painter.save(); }
    ~SavedState() { m_painter.restore(); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    QPainter& m_painter;
};

QRectF scaled(const QRectF& frame, double scale) {
    return QRectF(frame.x() * scale, frame.y() * scale, frame.width() * scale, frame.height() * scale);
}

struct Placement {
    QRectF image;
    bool clipped = true;
};

// Where the image goes in its cell: fitted, filled and cropped, or stretched to the frame.
Placement placementOf(const Work& work, const Photo& photo, const QRectF& cell) {
    const QSizeF pixels(photo.displayedPixels());
    const bool whole = photo.fitEntireImage == true;
    const bool fillChosen = work.settings.cropToFill == true;
    if (work.automaticLayout || (work.settings.equalSize == true && !fillChosen))
        return {imageRect(pixels, cell, false, 1)};
    if (fillChosen)
        return {imageRect(pixels, cell, !whole, 1)};
    if (whole)
        return {imageRect(pixels, cell, false, 1)};
    return {cell, false};
}

// The device pixels that a rectangle of `size` painter units covers.
QSizeF devicePixels(const QPainter& painter, QSizeF size) {
    return size * std::sqrt(std::abs(painter.deviceTransform().determinant()));
}

// The rectangle's outline from its top-left corner clockwise, cut into dashes of `on` with
// gaps of `off`; a dash that reaches a corner bends around it. The dashes are built here
// because paint engines disagree on how a pen's own dash pattern scales with thin lines.
QPainterPath dashedOutline(const QRectF& r, double on, double off) {
    const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()};
    QPainterPath path(corners[0]);
    bool dash = true;
    double left = on; // of the current dash or gap
    const auto reach = [&](QPointF p) {
        if (dash)
            path.lineTo(p);
        else
            path.moveTo(p);
    };
    for (int edge = 0; edge < 4; ++edge) {
        const QPointF a = corners[edge], b = corners[edge + 1];
        const double length = QLineF(a, b).length();
        double at = 0;
        while (length - at > left) {
            at += left;
            reach(a + (b - a) * (at / length));
            dash = !dash;
            left = dash ? on : off;
        }
        left -= length - at;
        reach(b);
    }
    return path;
}

double tickWidth(double scale) {
    return std::max(0.28 * scale, 0.7);
}

void drawCutMarks(QPainter& painter, const QRectF& cell, double scale) {
    const QRectF box(rect::minX(cell), rect::minY(cell), rect::width(cell), rect::height(cell));
    painter.strokePath(dashedOutline(box, 2.5 * scale, 2.0 * scale),
                       QPen(cutLine, std::max(0.2 * scale, 0.5), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));

    const double minX = box.left(), maxX = box.right(), minY = box.top(), maxY = box.bottom();
    const double tick = std::min(std::min(box.width(), box.height()) * 0.15, 2.4 * scale);
    QPainterPath ticks;
    const auto corner = [&ticks](QPointF from, QPointF at, QPointF to) {
        ticks.moveTo(from);
        ticks.lineTo(at);
        ticks.lineTo(to);
    };
    corner({minX, minY + tick}, {minX, minY}, {minX + tick, minY});
    corner({maxX - tick, minY}, {maxX, minY}, {maxX, minY + tick});
    corner({minX, maxY - tick}, {minX, maxY}, {minX + tick, maxY});
    corner({maxX - tick, maxY}, {maxX, maxY}, {maxX, maxY - tick});
    painter.strokePath(ticks, QPen(cutTick, tickWidth(scale), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

// Whether `inner` lies inside `outer`; the allowance covers rounding in the layout and is
// far below a device pixel.
bool inside(const QRectF& outer, const QRectF& inner) {
    constexpr double allowance = 0.001;
    return outer.adjusted(-allowance, -allowance, allowance, allowance).contains(inner);
}

void drawImage(QPainter& painter, const QImage& image, const Placement& placement, const QRectF& cell,
               qint64 quarterTurns) {
    SavedState state(painter);
    if (placement.clipped && !inside(cell, placement.image))
        painter.setClipRect(cell, Qt::IntersectClip);
    // Edge smoothing of scaled images doubles their cost on screen for no visible gain.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1);
    painter.translate(placement.image.center());
    painter.rotate(double(quarterTurns) * 90); // clockwise, y grows downward
    const QSizeF size = placement.image.size();
    const QSizeF drawn = quarterTurns % 2 != 0 ? size.transposed() : size;
    painter.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), image);
}

// Clips that cannot cut anything are left out, since they make scaled images several times
// slower to draw: the sheet clip applies only to a photo that reaches past the sheet.
void drawPhoto(const Work& work, QPainter& painter, qint64 index, double scale, bool original,
               const QRectF& sheet) {
    const Photo& photo = work.photos.at(index);
    const QRectF cell = scaled(work.photoFrame(index), scale);
    const Placement placement = placementOf(work, photo, cell);
    const QSizeF drawn =
        photo.quarterTurns % 2 != 0 ? placement.image.size().transposed() : placement.image.size();
    const QImage image = original ? printImage(photo, devicePixels(painter, drawn)) : photo.preview;
    const bool marks = work.settings.cutMarks == true;
    QRectF reach = placement.clipped ? placement.image.intersected(cell) : placement.image;
    if (marks) {
        const double half = tickWidth(scale) / 2;
        reach |= cell.adjusted(-half, -half, half, half);
    }
    SavedState state(painter);
    if (!inside(sheet, reach))
        painter.setClipRect(sheet, Qt::IntersectClip);
    drawImage(painter, image, placement, cell, photo.quarterTurns);
    if (marks)
        drawCutMarks(painter, cell, scale);
}

// Outside the sheet clip, so the marks stay whole where a frame reaches past the sheet edge.
void drawSelection(const Work& work, QPainter& painter, qint64 page, double scale) {
    const qint64 selected = work.selectedPhoto;
    if (!work.hasSelection() || selected / work.perPage() != page)
        return;
    const QRectF frame = scaled(work.photoFrame(selected), scale);
    SavedState state(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::accent, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawRect(frame);
    painter.setPen(QPen(Theme::accent, 1.3));
    painter.setBrush(Qt::white);
    for (const QPointF& handle : frameHandles(frame)) {
        const QRectF square(handle.x() - handleSide / 2, handle.y() - handleSide / 2, handleSide, handleSide);
        painter.drawRoundedRect(square, 1, 1);
    }
}

double normalCdf(double t) {
    return 0.5 * std::erfc(-t / std::sqrt(2.0));
}

// How much of a blurred span [0, length] reaches each pixel, pixel centres from -reach on.
QList<double> blurredSpan(int pixels, double length, double reach, double sigma, double ratio) {
    QList<double> coverage(pixels);
    for (int i = 0; i < pixels; ++i) {
        const double x = (i + 0.5) / ratio - reach;
        coverage[i] = normalCdf(x / sigma) - normalCdf((x - length) / sigma);
    }
    return coverage;
}

QSize shadowPixels(QSizeF size, double ratio) {
    return QSize(int(std::ceil((size.width() + 2 * shadowReach) * ratio)),
                 int(std::ceil((size.height() + 2 * shadowReach) * ratio)));
}

// A Gaussian blur of a rectangle is the product of the blurs of its two spans.
QImage rectangleShadow(QSizeF size, double ratio) {
    QImage image(shadowPixels(size, ratio), QImage::Format_ARGB32_Premultiplied);
    const QList<double> across = blurredSpan(image.width(), size.width(), shadowReach, shadowSigma, ratio);
    const QList<double> down = blurredSpan(image.height(), size.height(), shadowReach, shadowSigma, ratio);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(0, 0, 0, qRound(255 * shadowAlpha * across[x] * down[y]));
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

void Work::drawPage(QPainter& painter, qint64 pageIndex, double scale, bool original) const {
    if (!(scale > 0))
        return;
    const QSizeF paper = paperSize();
    const QRectF sheet(0, 0, paper.width() * scale, paper.height() * scale);
    {
        SavedState state(painter);
        painter.setRenderHint(QPainter::Antialiasing);
        for (qint64 index : indicesForPage(pageIndex))
            drawPhoto(*this, painter, index, scale, original, sheet);
    }
    if (!original)
        drawSelection(*this, painter, pageIndex, scale);
}

void PageCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    draw(painter, event->rect());
    // The arrow and delete keys act on the page while it has the keyboard.
    if (!forPrint && hasFocus())
        Theme::drawFocusRing(painter, rect(), 4, Theme::accent);
}

void PageCanvas::draw(QPainter& painter, const QRectF& dirtyRect) {
    if (!owner)
        return;
    if (forPrint)
        drawPrint(painter, dirtyRect);
    else
        drawScreen(painter);
}

// The whole view is drawn; the dirty rectangle does not matter on screen.
void PageCanvas::drawScreen(QPainter& painter) {
    painter.fillRect(rect(), surround);
    const auto sheet = sheetGeometry();
    if (!sheet || !(sheet->scale > 0))
        return;
    SavedState state(painter);
    painter.translate(sheet->origin);
    const QSizeF size = owner->paperSize() * sheet->scale;
    drawSheetShadow(painter, size);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    try {
        owner->drawPage(painter, owner->page, sheet->scale, false);
    } catch (const Error& error) {
        owner->setStatus(error.description());
    }
    if (owner->photos.isEmpty() && size.width() > 44) {
        painter.setPen(hintGrey);
        painter.setFont(Theme::font(14));
        painter.drawText(QRectF(22, 30, size.width() - 44, 70),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("Fotoğraf seç veya Chrome’dan aktar."));
    }
}

// Only the bands around the sheet are drawn: the white sheet covers the rest of the shadow.
void PageCanvas::drawSheetShadow(QPainter& painter, QSizeF sheet) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (m_shadow.size() != shadowPixels(sheet, ratio) || m_shadow.devicePixelRatio() != ratio)
        m_shadow = rectangleShadow(sheet, ratio);
    const QRectF whole(-shadowReach, shadowOffset - shadowReach, sheet.width() + 2 * shadowReach,
                       sheet.height() + 2 * shadowReach);
    const QRectF bands[] = {
        QRectF(QPointF(whole.left(), whole.top()), QPointF(whole.right(), 0)),
        QRectF(QPointF(whole.left(), sheet.height()), QPointF(whole.right(), whole.bottom())),
        QRectF(QPointF(whole.left(), 0), QPointF(0, sheet.height())),
        QRectF(QPointF(sheet.width(), 0), QPointF(whole.right(), sheet.height())),
    };
    for (const QRectF& band : bands) {
        const QRectF source = band.translated(-whole.topLeft());
        painter.drawImage(band, m_shadow, QRectF(source.topLeft() * ratio, source.size() * ratio));
    }
}

// Pages lie one below the other; only those that the dirty rectangle covers are drawn, and a
// failing page leaves its error for the print run to report while the others are drawn.
void PageCanvas::drawPrint(QPainter& painter, const QRectF& dirtyRect) {
    const QSizeF paper = owner->paperSize();
    const double pageHeight = paper.height() * mm;
    const double pages = double(owner->pageCount());
    const double top = rect::minY(dirtyRect);
    // The allowance keeps a rectangle ending on a page boundary from taking in the next page.
    const double first = std::max(0.0, std::floor(top / pageHeight));
    const double last =
        std::min(pages - 1, std::floor(std::max(top, rect::maxY(dirtyRect) - 0.01) / pageHeight));
    for (double p = first; p <= last; ++p) {
        SavedState state(painter);
        painter.translate(0, p * paper.height() * mm);
        try {
            owner->drawPage(painter, qint64(p), mm, true);
        } catch (const Error& error) {
            owner->renderError = error;
        }
    }
}
