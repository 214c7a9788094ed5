/*
 * Paints the comparison widget's two previews side by side. Each half of the width gets a tinted
 * box, with the photo fitted whole in the left box and filling the right one, and a caption below
 * each. Painting reads only the photo member, so both boxes stay empty while it has no value.
 */
#include "editor/fitcomparison.h"

#include "core/framegeometry.h"
#include "look/theme.h"

#include <QPainter>

namespace {

constexpr double boxTop = 4;
constexpr double boxHeight = 87;
constexpr double captionTop = 98;

QRectF box(double viewWidth, int i) {
    // Each box is half the width, inset 6 points on both sides. In the 220-point hinted width, box
    // 0 spans x 6–104 and box 1 spans x 116–214.
    return {viewWidth * i * 0.5 + 6, boxTop, viewWidth * 0.5 - 12, boxHeight};
}

// The preview turned by the photo's quarter turns, fitted into or filling the box.
void drawPhoto(QPainter& painter, const Photo& photo, const QRectF& box, bool fill) {
    painter.save();
    painter.setClipRect(box);
    const QRectF r = imageRect(QSizeF(photo.displayedPixels()), box, fill, 1);
    painter.translate(r.center());
    painter.rotate(double(photo.quarterTurns) * 90);
    // The image is drawn upright and then rotated into r, so an odd number of quarter turns has to
    // swap the drawn width and height.
    const QSizeF upright = photo.quarterTurns & 1 ? r.size().transposed() : r.size();
    painter.drawImage(QRectF(QPointF(-upright.width() / 2, -upright.height() / 2), upright), photo.preview);
    painter.restore();
}

} // namespace

FitComparison::FitComparison(QWidget* parent) : QWidget(parent) {}

QSize FitComparison::sizeHint() const {
    return {220, 126};
}

void FitComparison::paintEvent(QPaintEvent*) {
    static const QString captions[2] = {QStringLiteral("Tamamı görünsün"),
                                        QStringLiteral("Kutuyu doldursun")};
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(Theme::font(10));
    const QFontMetricsF metrics(painter.font());
    for (int i = 0; i < 2; ++i) {
        const QRectF b = box(width(), i);
        painter.fillRect(b, Theme::fromHex(0xE6EFEB));
        if (photo)
            drawPhoto(painter, *photo, b, i == 1);
        painter.setPen(Theme::ink);
        painter.drawText(QPointF(b.x(), captionTop + metrics.ascent()), captions[i]);
    }
}
