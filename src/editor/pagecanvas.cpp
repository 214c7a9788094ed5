// Input of the page view: selecting, moving and resizing photos with the mouse, nudging and
// deleting them with keys, zooming them with a pinch, and the context menu. Every edit goes
// through the owner; a drag only remembers where it started, so it becomes one undo step.
#include "editor/pagecanvas.h"

#include "core/framegeometry.h"
#include "editor/work.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <cmath>

namespace {

constexpr double sheetMargin = 28; // view points around the sheet on every side
constexpr double handleRadius = 8; // view points
constexpr double handleCursorSide = 12;

// The platform's containment: the minimum edges belong to the rectangle, the maximum ones not.
bool contains(const QRectF& r, QPointF p) {
    return rect::minX(r) <= p.x() && p.x() < rect::maxX(r) && rect::minY(r) <= p.y() && p.y() < rect::maxY(r);
}

bool selectionOnPage(const Work& work) {
    return work.hasSelection() && work.selectedPhoto / work.perPage() == work.page;
}

// A photo's frame, or none when the layout cannot place it.
std::optional<QRectF> frameOf(const Work& work, qint64 index) {
    try {
        return work.photoFrame(index);
    } catch (const Error&) {
        return std::nullopt;
    }
}

QPointF toPage(QPointF position, const PageCanvas::SheetGeometry& sheet) {
    return (position - sheet.origin) / sheet.scale;
}

QRectF toView(const QRectF& frame, const PageCanvas::SheetGeometry& sheet) {
    return QRectF(sheet.origin.x() + frame.x() * sheet.scale, sheet.origin.y() + frame.y() * sheet.scale,
                  frame.width() * sheet.scale, frame.height() * sheet.scale);
}

Qt::CursorShape handleCursor(int handle) {
    if (handle % 2 == 0)
        return Qt::CrossCursor; // corners
    return handle == 1 || handle == 5 ? Qt::SizeVerCursor : Qt::SizeHorCursor;
}

struct MenuItem {
    QString title;
    void (Work::*action)();
};

QList<MenuItem> menuItems() {
    return {
        {QStringLiteral("Öne getir"), &Work::bringForward},
        {QStringLiteral("Arkaya gönder"), &Work::sendBackward},
        {QStringLiteral("Sayfada ortala"), &Work::centerPhoto},
        {QStringLiteral("90° döndür"), &Work::rotatePhoto},
        {QStringLiteral("Yerleşimini sıfırla"), &Work::resetZoom},
    };
}

} // namespace

PageCanvas::PageCanvas(QWidget* parent) : QWidget(parent) {
    // Cursors follow the pointer over photos and handles, so moves arrive without a button too.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

PageCanvas::~PageCanvas() = default;

std::optional<PageCanvas::SheetGeometry> PageCanvas::sheetGeometry() const {
    if (!owner)
        return std::nullopt;
    const QSizeF paper = owner->paperSize();
    const double scale =
        std::min((width() - 2 * sheetMargin) / paper.width(), (height() - 2 * sheetMargin) / paper.height());
    const QPointF origin((width() - paper.width() * scale) / 2, (height() - paper.height() * scale) / 2);
    return SheetGeometry{origin, scale};
}

bool PageCanvas::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::Show:
        // The print canvas takes no input, so it must never hold the focus.
        setFocusPolicy(takesKeyboardFocus() ? Qt::StrongFocus : Qt::NoFocus);
        break;
    case QEvent::NativeGesture: {
        // One pinch, from its begin to its end, is one undo step however many events it sends.
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            if (!forPrint && owner)
                owner->beginZoomGesture();
            return true;
        case Qt::EndNativeGesture:
            if (!forPrint && owner)
                owner->endZoomGesture();
            return true;
        case Qt::ZoomNativeGesture:
            magnify(gesture->value());
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void PageCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        press(event->position());
    else
        QWidget::mousePressEvent(event);
}

void PageCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        drag(event->position());
    else
        updateCursor(event->position());
}

void PageCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    release();
    updateCursor(event->position());
}

void PageCanvas::press(QPointF position) {
    if (forPrint || !owner || owner->busy)
        return;
    const auto sheet = sheetGeometry();
    if (!sheet || !(sheet->scale > 0))
        return;
    setFocus(Qt::MouseFocusReason);
    const QPointF point = toPage(position, *sheet);
    if (!pressHandle(point, sheet->scale))
        pressPhoto(point);
}

// The selected photo's handles come before any photo, even one lying on top of them.
bool PageCanvas::pressHandle(QPointF point, double scale) {
    if (!selectionOnPage(*owner))
        return false;
    const auto frame = frameOf(*owner, owner->selectedPhoto);
    if (!frame)
        return false;
    const auto handles = frameHandles(*frame);
    for (qint64 i = 0; i < qint64(handles.size()); ++i) {
        const QPointF d = handles[i] - point;
        if (std::hypot(d.x(), d.y()) <= handleRadius / scale) {
            dragHandle = i;
            dragStartFrame = frame;
            dragStartPoint = point;
            dragState = owner->transformState();
            return true;
        }
    }
    return false;
}

// Topmost first: the last photo drawn is the one the pointer sees.
void PageCanvas::pressPhoto(QPointF point) {
    const QList<qint64> indices = owner->indicesForPage(owner->page);
    for (auto i = indices.rbegin(); i != indices.rend(); ++i) {
        const auto frame = frameOf(*owner, *i);
        if (!frame || !contains(*frame, point))
            continue;
        owner->selectPhoto(*i);
        dragHandle.reset();
        dragStartFrame = frameOf(*owner, *i);
        dragStartPoint = point;
        dragState = owner->transformState();
        setCursor(Qt::ClosedHandCursor);
        return;
    }
}

// Every drag event starts again from the frame at the press, so rounding never accumulates.
void PageCanvas::drag(QPointF position) {
    if (!owner || !dragStartPoint || !dragStartFrame)
        return;
    const auto sheet = sheetGeometry();
    if (!sheet || !(sheet->scale > 0))
        return;
    const QPointF delta = toPage(position, *sheet) - *dragStartPoint;
    const QSizeF paper = owner->paperSize();
    const QRectF frame =
        dragHandle ? resizedFrame(*dragStartFrame, *dragHandle, delta, paper, owner->settings.aspect == 0)
                   : movedFrame(*dragStartFrame, delta, paper);
    owner->applyFrame(frame);
}

void PageCanvas::release() {
    if (owner && dragState)
        owner->recordTransform(*dragState,
                               dragHandle ? QStringLiteral("Boyutlandırma") : QStringLiteral("Taşıma"));
    clearDrag();
}

void PageCanvas::clearDrag() {
    dragStartPoint.reset();
    dragStartFrame.reset();
    dragState.reset();
    dragHandle.reset();
}

// Handles win over photos; outside every photo the pointer keeps the window's cursor.
void PageCanvas::updateCursor(QPointF position) {
    const auto sheet = sheetGeometry();
    if (forPrint || !sheet || !(sheet->scale > 0))
        return unsetCursor();
    if (selectionOnPage(*owner)) {
        if (const auto frame = frameOf(*owner, owner->selectedPhoto)) {
            const auto handles = frameHandles(toView(*frame, *sheet));
            const double half = handleCursorSide / 2;
            for (int i = 0; i < int(handles.size()); ++i) {
                const QRectF square(handles[i].x() - half, handles[i].y() - half, handleCursorSide,
                                    handleCursorSide);
                if (contains(square, position))
                    return setCursor(handleCursor(i));
            }
        }
    }
    for (qint64 index : owner->indicesForPage(owner->page)) {
        const auto frame = frameOf(*owner, index);
        if (frame && contains(toView(*frame, *sheet), position))
            return setCursor(Qt::OpenHandCursor);
    }
    unsetCursor();
}

std::unique_ptr<QMenu> PageCanvas::contextMenuAt(QPointF position) {
    // A left drag still under way ends here as its own undo step, before the menu takes over.
    release();
    press(position);
    clearDrag(); // no drag follows a right-click
    if (!owner || !owner->hasSelection())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    for (const MenuItem& item : menuItems()) {
        QAction* action = menu->addAction(item.title);
        // Like the edit buttons, the items rest while a file operation runs, also one that
        // starts while the menu is open.
        action->setEnabled(!owner->busy);
        connect(owner.data(), &Work::busyChanged, action, [action](bool busy) { action->setEnabled(!busy); });
        connect(action, &QAction::triggered, owner.data(), item.action);
    }
    return menu;
}

void PageCanvas::contextMenuEvent(QContextMenuEvent* event) {
    auto menu = contextMenuAt(event->pos());
    if (!menu)
        return;
    // Shown without a nested event loop; the menu deletes itself once it closes.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
}

void PageCanvas::keyPressEvent(QKeyEvent* event) {
    if (!owner)
        return; // dropped
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        return owner->removePhoto();
    const double step = event->modifiers() & Qt::ShiftModifier ? 5 : 1;
    QPointF delta;
    switch (key) {
    case Qt::Key_Left:
        delta = {-step, 0};
        break;
    case Qt::Key_Right:
        delta = {step, 0};
        break;
    case Qt::Key_Down:
        delta = {0, step};
        break;
    case Qt::Key_Up:
        delta = {0, -step};
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    if (!arrowKey(delta))
        QWidget::keyPressEvent(event);
}

// Each key press is an undo step of its own.
bool PageCanvas::arrowKey(QPointF delta) {
    if (!owner->hasSelection())
        return false;
    const auto frame = frameOf(*owner, owner->selectedPhoto);
    if (!frame)
        return false;
    const auto before = owner->transformState();
    owner->applyFrame(movedFrame(*frame, delta, owner->paperSize()));
    if (before)
        owner->recordTransform(*before, QStringLiteral("Taşıma"));
    return true;
}

void PageCanvas::magnify(double magnification) {
    if (forPrint || !owner || !owner->hasSelection())
        return;
    owner->setZoom((magnification + 1) * owner->photos[owner->selectedPhoto].zoom);
}
