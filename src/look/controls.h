#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;
class QScrollArea;

// A white rounded panel with a thin border, holding one content widget at an inset.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* content, int inset = 16, const QColor& fill = Qt::white,
                  QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
};

// The 46 × 46 logo: a green rounded square with four white tiles.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The brand mark drawn into `bounds`, scaled from its 46-point design; src/app/vellumo.svg is the
// same drawing for the desktop.
void paintBrandMark(QPainter& painter, const QRectF& bounds);
// The brand mark at the sizes desktops ask of a window or application icon.
QIcon brandIcon();

// The document widget of an inspector scroll area: as tall as its content or the view.
class FlippedDocument : public QWidget {
    Q_OBJECT
public:
    explicit FlippedDocument(QWidget* parent = nullptr);
};

// A vertical, frameless, transparent scroll area showing `content` from its top edge. Its
// scroller lies in a gutter of `scrollerGutter` points at its right edge, outside the content, and
// shows only while the content is taller than the view: it never takes width from the content.
// With `fill`, the content also stretches to the view's height when that is taller.
QScrollArea* inspectorScroll(QWidget* content, QWidget* parent = nullptr, bool fill = false);
inline constexpr int scrollerGutter = 16;
