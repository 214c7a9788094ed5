#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPainter;
class QRectF;

// The product's name as shown in titles, alerts and menus.
inline const QString productName = QStringLiteral("Vellumo");

namespace Theme {

// An opaque sRGB colour from 0xRRGGBB; bits above the 24 colour bits are ignored.
constexpr QColor fromHex(quint32 rgb) {
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

inline constexpr QColor ink = fromHex(0x182D34);        // main text
inline constexpr QColor muted = fromHex(0x718187);      // secondary text
inline constexpr QColor accent = fromHex(0x087D68);     // brand green
inline constexpr QColor accentSoft = fromHex(0xE5F4EE); // chosen fills
inline constexpr QColor background = fromHex(0xF4F6F5); // window background
inline constexpr QColor line = fromHex(0xE3E9E6);       // card borders

// The system font at `size` device-independent pixels and the given weight.
QFont font(int size, QFont::Weight weight = QFont::Normal);

// The mark of the control that has the keyboard: a 2-pixel rounded line just inside `rect`.
void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour);

} // namespace Theme

// A read-only, non-selectable plain-text label in the system font.
QLabel* textLabel(const QString& text, int size = 13, QFont::Weight weight = QFont::Normal,
                  const QColor& colour = Theme::ink, QWidget* parent = nullptr);
