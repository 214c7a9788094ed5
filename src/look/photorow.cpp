/*
 * Builds the texts of one photo-list entry once, from a photo and its 0-based index, and gives
 * them to a list model through data(). The delegate PhotoTableRow takes the whole row back under
 * PhotoRow::Role and paints it in layers: the selection fill first, then the thumbnail and the two
 * text lines, then the focus ring on top.
 */
#include "look/photorow.h"

#include "core/photo.h"
#include "look/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

// The shown number is index + 1. For example, index 0 with "a.jpg", 4000 × 3000 and zoom 1.0 gives
// "1. a.jpg" and "4000 × 3000 · %100"; the accessible text joins the same parts with commas.
PhotoRow::PhotoRow(const Photo& photo, qint64 index)
    : m_thumbnail(photo.preview), m_title(QString::number(index + 1) + QStringLiteral(". ") + photo.title),
      m_detail(QString::number(photo.width) + QStringLiteral(" × ") + QString::number(photo.height) +
               QStringLiteral(" · %") + zoomPercent(photo.zoom)),
      m_accessible(QString::number(index + 1) + QStringLiteral(". ") + photo.title + QStringLiteral(", ") +
                   QString::number(photo.width) + QStringLiteral(" × ") + QString::number(photo.height) +
                   QStringLiteral(", yüzde ") + zoomPercent(photo.zoom)) {}

// std::round rounds halves away from zero, and 'f' with 0 decimals prints no point: a zoom of
// 0.125 gives 12.5, which prints as "13".
QString PhotoRow::zoomPercent(double zoom) {
    // Formatted rather than cast, so that a damaged zoom cannot overflow an integer.
    return QString::number(std::round(zoom * 100), 'f', 0);
}

QVariant PhotoRow::data(int role) const {
    switch (role) {
    case Qt::DisplayRole:
        return m_title;
    case Qt::AccessibleTextRole:
        return m_accessible;
    case Role:
        // Hands over a copy of the whole row, which is why the class is declared as a metatype.
        return QVariant::fromValue(*this);
    default:
        return {};
    }
}

void PhotoRow::paint(QPainter* painter, const QRectF& rect) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    // A 61 × 51 box, 6 from the left edge and centred vertically, holds the thumbnail; when there
    // is no thumbnail the box stays empty and the texts keep their place.
    const QRectF box(rect.left() + 6, rect.center().y() - 51.0 / 2, 61, 51);
    if (!m_thumbnail.isNull()) {
        // Fits the image inside the box without distortion: a 4000 × 3000 image becomes 61 ×
        // 45.75, centred, with about 2.6 left free above and below.
        QSizeF shown = QSizeF(m_thumbnail.size()).scaled(box.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), shown);
        target.moveCenter(box.center());
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        painter->save();
        painter->setClipPath(clip, Qt::IntersectClip);
        painter->drawImage(target, m_thumbnail);
        painter->restore();
    }

    const QFont titleFont = Theme::font(12, QFont::DemiBold);
    const QFont detailFont = Theme::font(10);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF detailMetrics(detailFont);
    const qreal left = box.right() + 10;
    // Clamped at 0 so that a very narrow row elides the title to nothing.
    const qreal width = qMax<qreal>(0, rect.right() - 6 - left);
    // The title, a 5-point gap and the detail line are centred together as one block.
    const qreal height = titleMetrics.height() + 5 + detailMetrics.height();
    const qreal top = rect.center().y() - height / 2;

    painter->setFont(titleFont);
    painter->setPen(Theme::ink);
    painter->drawText(QPointF(left, top + titleMetrics.ascent()),
                      titleMetrics.elidedText(m_title, Qt::ElideRight, width));
    painter->setFont(detailFont);
    painter->setPen(Theme::muted);
    const qreal detailTop = top + titleMetrics.height() + 5;
    painter->drawText(QRectF(left, detailTop, width, detailMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                      m_detail);
    painter->restore();
}

void PhotoTableRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    if (option.state & QStyle::State_Selected)
        paintSelection(painter, option.rect);
    // Drawn after the selection, so the texts lie over its fill.
    index.data(PhotoRow::Role).value<PhotoRow>().paint(painter, option.rect);
    // The current row of a list that has the keyboard.
    if (option.state & QStyle::State_HasFocus)
        Theme::drawFocusRing(*painter, QRectF(option.rect).adjusted(1, 1, -1, -1), 9, Theme::accent);
}

QSize PhotoTableRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {210, 70}; // the list's one column and its fixed row height
}

void PhotoTableRow::paintSelection(QPainter* painter, const QRectF& rect) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The 1-point inset keeps the stroke inside the row; fill and stroke share one outline, the
    // stroke being the accent at 35% opacity.
    const QRectF outline = rect.adjusted(1, 1, -1, -1);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::accentSoft);
    painter->drawRoundedRect(outline, 10, 10);
    QColor stroke = Theme::accent;
    stroke.setAlphaF(0.35);
    painter->setPen(QPen(stroke, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(outline, 10, 10);
    painter->restore();
}
