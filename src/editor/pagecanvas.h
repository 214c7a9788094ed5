#pragma once

#include "core/photo.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class Work;
class QMenu;

// The page view of a work. It holds no document state: it shows its owner's current page,
// or every page when made for printing, and turns mouse, key and pinch input into the
// owner's commands.
class PageCanvas : public QWidget {
    Q_OBJECT

public:
    // Where the sheet lies in the view: its top-left corner and points per millimetre.
    struct SheetGeometry {
        QPointF origin;
        double scale = 0;
    };

    explicit PageCanvas(QWidget* parent = nullptr);
    ~PageCanvas() override;

    QPointer<Work> owner;
    bool forPrint = false;
    std::optional<QPointF> dragStartPoint; // page millimetres
    std::optional<QRectF> dragStartFrame;
    std::optional<qint64> dragHandle; // 0-7 while resizing
    std::optional<PhotoTransform> dragState;

    // Absent without an owner; the scale may be 0 or negative in a tiny view.
    std::optional<SheetGeometry> sheetGeometry() const;
    bool takesKeyboardFocus() const { return !forPrint; }

    // The menu of a right-click at `position` (view points), or none; the caller shows it.
    std::unique_ptr<QMenu> contextMenuAt(QPointF position);

    // Draws the view: the current page on screen, or the pages that `dirtyRect` covers when
    // made for printing (the pages lie one below the other at paper size in points).
    void draw(QPainter& painter, const QRectF& dirtyRect);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void press(QPointF position);
    void drag(QPointF position);
    void release();
    bool pressHandle(QPointF point, double scale);
    void pressPhoto(QPointF point);
    bool arrowKey(QPointF delta);
    void magnify(double magnification);
    void updateCursor(QPointF position);
    void clearDrag();
    void drawScreen(QPainter& painter);
    void drawPrint(QPainter& painter, const QRectF& dirtyRect);
    void drawSheetShadow(QPainter& painter, QSizeF sheet);

    QImage m_shadow; // the sheet's shadow, kept while the sheet keeps its size
};
