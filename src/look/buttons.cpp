#include "look/buttons.h"

#include "look/theme.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace {

constexpr QColor plainFill = Theme::fromHex(0xF0F4F2);
constexpr QColor unchosenTileFill = Theme::fromHex(0xF7F9F8);

// Draws `text` with the top-left of its line box at `origin`, as the buttons place their texts.
void drawTextAt(QPainter& painter, const QPointF& origin, const QString& text) {
    painter.drawText(QPointF(origin.x(), origin.y() + QFontMetricsF(painter.font()).ascent()), text);
}

// The tick of a chosen button starts this far from the right edge; a title keeps a little more
// room than that, and at least `titleInset` from either edge.
constexpr qreal tickFromRight = 16;
constexpr qreal tickGap = 3;
constexpr qreal titleInset = 6;
constexpr int smallestTitleSize = 9;

// The button's font, made smaller when the title would not fit `room` (never below 9). The
// window's fonts are sized in pixels (its points), others in points.
QFont fittedFont(QFont font, const QString& title, qreal room) {
    const bool pixels = font.pixelSize() > 0;
    while (QFontMetricsF(font).horizontalAdvance(title) > room) {
        const int size = pixels ? font.pixelSize() : font.pointSize();
        if (size <= smallestTitleSize)
            break;
        if (pixels)
            font.setPixelSize(size - 1);
        else
            font.setPointSize(size - 1);
    }
    return font;
}

} // namespace

ActionButton::ActionButton(const QString& title, bool primary, QWidget* parent)
    : QAbstractButton(parent), m_primary(primary) {
    setText(title);
    setAccessibleName(title);
    setFont(Theme::font(13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A click leaves the keyboard with the page; Tab still reaches the button.
    setFocusPolicy(Qt::TabFocus);
}

void ActionButton::setChosen(bool chosen) {
    if (chosen == m_chosen)
        return; // every refresh sets it again
    m_chosen = chosen;
    update();
}

void ActionButton::setLayoutIcon(qint64 bars) {
    m_layoutIcon = bars;
}

void ActionButton::setPrimary(bool primary) {
    m_primary = primary;
}

QSize ActionButton::sizeHint() const {
    const qreal titleWidth = QFontMetricsF(font()).horizontalAdvance(text());
    return {qMax(qCeil(titleWidth + 28), 38), 38};
}

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();

    const QColor base = m_primary ? Theme::accent : m_chosen ? Theme::accentSoft : plainFill;
    painter.setOpacity(!isEnabled() ? 0.35 : isDown() ? 0.78 : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(base);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.setOpacity(1.0);

    if (m_chosen) {
        painter.setPen(QPen(Theme::accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 10, 10);
        painter.setFont(Theme::font(10, QFont::Bold));
        drawTextAt(painter, QPointF(bounds.width() - 16, bounds.height() - 15), QStringLiteral("✓"));
    }

    if (m_layoutIcon > 0) {
        const qreal midX = bounds.center().x();
        for (qint64 i = 0; i < m_layoutIcon; ++i) {
            const QPointF at = m_layoutIcon == 4 ? QPointF(midX - 6 + (i % 2 ? 6 : 0), 4 + 4 * (i / 2))
                                                 : QPointF(midX - 3, 4 + 4 * i);
            painter.fillRect(QRectF(at, QSizeF(5, 3)), Theme::muted);
        }
    }

    // Tab alone gives these buttons the keyboard, and the ring shows which one has it; inside the
    // outline of a chosen button, white on the accent fill.
    if (hasFocus())
        Theme::drawFocusRing(painter, bounds.adjusted(3, 3, -3, -3), 7,
                             m_primary ? QColor(Qt::white) : Theme::accent);

    QColor titleColour = m_primary ? QColor(Qt::white) : Theme::ink;
    titleColour.setAlphaF(isEnabled() ? 1.0 : 0.4);
    painter.setPen(titleColour);
    // The title always fits beside the place of the tick, so it keeps one size whether or not the
    // button is chosen; a button at its own width needs no smaller font for that.
    const qreal right = bounds.width() - tickFromRight - tickGap;
    const QFont titleFont = fittedFont(font(), text(), right - titleInset);
    painter.setFont(titleFont);
    const QFontMetricsF metrics(titleFont);
    const QString title = metrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, right - titleInset));
    const qreal titleWidth = metrics.horizontalAdvance(title);
    qreal x = (bounds.width() - titleWidth) / 2;
    if (m_chosen)
        x = std::max(titleInset, std::min(x, right - titleWidth)); // clear of the tick
    const qreal y = (bounds.height() - metrics.height()) / 2 + (m_layoutIcon > 0 ? 5 : 0);
    drawTextAt(painter, QPointF(x, y), title);
}

LayoutButton::LayoutButton(qint64 count, QWidget* parent) : QAbstractButton(parent), m_count(count) {
    const QString title = QString::number(count) + QStringLiteral("’li düzen");
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void LayoutButton::setChosen(bool chosen) {
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    update();
}

QSize LayoutButton::grid(qint64 count) {
    if (count <= 0)
        return {1, 0};
    const qint64 columns = qMax<qint64>(1, qint64(std::sqrt(double(count))));
    return {int(columns), int((count + columns - 1) / columns)};
}

QSize LayoutButton::sizeHint() const {
    return {52, 60};
}

void LayoutButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QRectF tile = bounds.adjusted(1, 1, -1, -1);
    painter.setPen(m_chosen ? QPen(Theme::accent, 1.5) : QPen(Qt::NoPen));
    painter.setBrush(m_chosen ? Theme::accentSoft : unchosenTileFill);
    painter.drawRoundedRect(tile, 10, 10);

    const QSize cells = grid(m_count);
    const qreal cw = 25.0 / cells.width();
    const qreal ch = 26.0 / qMax(cells.height(), 1);
    const qreal left = (bounds.width() - 25) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_chosen ? Theme::accent : Theme::muted);
    for (qint64 i = 0; i < m_count; ++i) {
        const qreal x = left + qreal(i % cells.width()) * cw + 0.8;
        const qreal y = 25 + qreal(i / cells.width()) * ch + 0.8;
        painter.drawRoundedRect(QRectF(x, y, cw - 1.6, ch - 1.6), 1.4, 1.4);
    }

    if (hasFocus())
        Theme::drawFocusRing(painter, tile.adjusted(2, 2, -2, -2), 8, Theme::accent);

    const QString number = QString::number(m_count);
    painter.setFont(Theme::font(12, m_chosen ? QFont::Bold : QFont::Medium));
    painter.setPen(m_chosen ? Theme::accent : Theme::ink);
    const qreal textWidth = QFontMetricsF(painter.font()).horizontalAdvance(number);
    drawTextAt(painter, QPointF((bounds.width() - textWidth) / 2, 6), number);
}
