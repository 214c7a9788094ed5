/*
 * Tests how PageCanvas handles input on a Work: the geometry that maps sheet millimetres to view
 * points, which photo or handle a press picks, how drags move and resize a frame and become undo
 * steps, arrow and delete keys, the context menu, pinch zooming, cursor shapes and focus. Board
 * builds a work with manual frames and a canvas sized so that an A4 sheet sits at 2 points per
 * millimetre. It then sends synthetic events given in millimetres. The checks read the canvas's
 * drag fields, the work's selection and frames, and its undo stack.
 */
#include "workfixture.h"

#include "core/framegeometry.h"
#include "editor/pagecanvas.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTest>
#include <QUndoStack>
#include <limits>

namespace {

// A 476 × 650 view shows an A4 sheet at 2 points per millimetre from (28, 28).
constexpr double scale = 2;
// 476 is 210 mm × 2 plus 28 on each side, and 650 is 297 mm × 2 plus the same 56, so the sheet
// fits exactly in both directions.
const QSize viewSize(476, 650);

// Converts sheet millimetres to view points with the fixed origin and scale of viewSize; it does
// not follow a canvas that has been resized.
QPointF viewPoint(QPointF mm) {
    return QPointF(28, 28) + mm * scale;
}

// A grid work whose photos have the given manual frames, shown on its own canvas.
struct Board {
    // Each board opens its own work, which the canvas reaches through owner without owning it.
    std::unique_ptr<Work> work = openWork();
    PageCanvas canvas;

    // Frames are in sheet millimetres, one per photo in order; selected -1 means nothing is
    // selected.
    explicit Board(const QList<QRectF>& frames, qint64 selected = -1) {
        work->automaticLayout = false;
        for (const QRectF& frame : frames) {
            Photo photo = samplePhoto(4000, 3000);
            photo.frame = frame;
            work->photos.append(photo);
        }
        // Zooms as a placement edit would leave them, so a drag back to the start changes nothing.
        for (qint64 i = 0; i < work->photos.size(); ++i)
            work->photos[i].zoom = frames[i].width() / work->autoFrame(i).width();
        work->selectedPhoto = selected;
        canvas.owner = work.get();
        canvas.resize(viewSize);
    }

    void mouse(QEvent::Type type, QPointF mm, Qt::MouseButton button = Qt::LeftButton) {
        const QPointF at = viewPoint(mm);
        // The left button counts as held on press and move and as released on release, so a moveTo
        // between them reads as a drag.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, canvas.mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
    }
    void press(QPointF mm) { mouse(QEvent::MouseButtonPress, mm); }
    // Passes no changed button, as a real move event does, while mouse still reports the left
    // button as held.
    void moveTo(QPointF mm) { mouse(QEvent::MouseMove, mm, Qt::NoButton); }
    void release(QPointF mm) { mouse(QEvent::MouseButtonRelease, mm); }

    // Unlike moveTo, this holds no button, so it is a plain hover rather than a drag step.
    void hover(QPointF mm) {
        const QPointF at = viewPoint(mm);
        QMouseEvent event(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
    }

    // Whether the canvas kept the key for itself.
    bool key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(&canvas, &event);
        // sendEvent delivers synchronously and events start out accepted, so this reports whether
        // the canvas's handler left the key accepted.
        return event.isAccepted();
    }

    void gesture(Qt::NativeGestureType type) {
        const QPointF at = viewPoint({40, 40});
        // A begin or end marker with value 0 at a fixed point inside the sheet.
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  canvas.mapToGlobal(at), 0, QPointF());
        QCoreApplication::sendEvent(&canvas, &event);
    }

    // value is the relative size change one pinch event carries; 0.5 grows the selected frame by
    // half, as the pinch rows show.
    void pinch(double value) {
        const QPointF at = viewPoint({40, 40});
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  canvas.mapToGlobal(at), value, QPointF());
        QCoreApplication::sendEvent(&canvas, &event);
    }

    // A photo with no frame reads as an empty rectangle, so comparisons need no optional.
    QRectF frame(qint64 index) const { return work->photos.at(index).frame.value_or(QRectF()); }
};

// True when no press is in progress: all four drag fields are empty, as after a release, a refused
// press or a context menu.
bool idle(const PageCanvas& canvas) {
    return !canvas.dragStartPoint && !canvas.dragStartFrame && !canvas.dragHandle && !canvas.dragState;
}

QStringList titles(const QMenu& menu) {
    QStringList list;
    for (const QAction* action : menu.actions())
        list.append(action->text());
    return list;
}

// Expected menu entries in order; the tests rely on index 0 raising the photo and index 3 turning
// it a quarter turn.
const QStringList menuTitles = {QStringLiteral("Öne getir"), QStringLiteral("Arkaya gönder"),
                                QStringLiteral("Sayfada ortala"), QStringLiteral("90° döndür"),
                                QStringLiteral("Yerleşimini sıfırla")};

// lower and upper overlap from 60 to 120 mm on both axes, so a press there tests which photo lies
// on top.
const QRectF lower(20, 20, 100, 100);
const QRectF upper(60, 60, 100, 100);

} // namespace

class CanvasTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    void sheetGeometry_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<double>("scale");

        // In viewSize both directions give scale 2 (420 and 594 points plus 56), so the origin is
        // just the 28-point margin.
        QTest::newRow("height-bound") << viewSize << false << QPointF(28, 28) << 2.0;
        // Only the width binds: a sheet 594 points tall in a 1000-point view leaves 406 points,
        // and half of that, 203, goes above the sheet.
        QTest::newRow("width-bound-centred") << QSize(476, 1000) << false << QPointF(28, 203) << 2.0;
        QTest::newRow("landscape") << QSize(650, 476) << true << QPointF(28, 28) << 2.0;
        // A view smaller than its margins still yields geometry: (40 − 56) / 210 gives a negative
        // scale, and centring 297 mm at that scale puts the top at 20 + 297 × 8 / 210.
        QTest::newRow("too-small") << QSize(40, 40) << false << QPointF(28, 20 + 297 * 8 / 210.0)
                                   << -16 / 210.0;
    }
    void sheetGeometry() {
        QFETCH(QSize, size);
        QFETCH(bool, landscape);
        QFETCH(QPointF, origin);
        QFETCH(double, scale);
        Board board({});
        board.work->settings.horizontal = landscape;
        board.canvas.resize(size);
        const auto sheet = board.canvas.sheetGeometry();
        QVERIFY(sheet);
        QCOMPARE(sheet->scale, scale);
        QCOMPARE(sheet->origin, origin);

        // Without an owner there is no sheet to lay out.
        board.canvas.owner = nullptr;
        QVERIFY(!board.canvas.sheetGeometry());
    }

    // Handles of the selected photo first, then photos from the topmost down.
    void press_data() {
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<qint64>("lowerOrder");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<qint64>("selects");
        QTest::addColumn<int>("handle"); // -1: moving, -2: no drag

        // With equal layer orders the later photo counts as topmost.
        QTest::newRow("overlap-topmost") << qint64(-1) << qint64(0) << QPointF(80, 80) << qint64(1) << -1;
        // A higher layer order puts the lower photo above, whatever its index.
        QTest::newRow("overlap-raised-lower")
            << qint64(-1) << qint64(1) << QPointF(80, 80) << qint64(0) << -1;
        QTest::newRow("lower-alone") << qint64(1) << qint64(0) << QPointF(30, 30) << qint64(0) << -1;
        // A press on empty sheet keeps the current selection and starts no drag.
        QTest::newRow("empty-sheet-keeps") << qint64(1) << qint64(0) << QPointF(190, 280) << qint64(1) << -2;
        // (-5, 30) lies left of the sheet, yet the selection is still kept and no drag starts.
        QTest::newRow("surround-keeps") << qint64(0) << qint64(0) << QPointF(-5, 30) << qint64(0) << -2;
        // x = 160 is upper's right edge; a point on the maximum edge lies outside, so nothing is
        // picked.
        QTest::newRow("max-edge-outside") << qint64(-1) << qint64(0) << QPointF(160, 140) << qint64(-1) << -2;
        // Handle 4 of the lower photo lies inside the upper one; 7 points away is within reach.
        QTest::newRow("handle-under-photo")
            << qint64(0) << qint64(0) << QPointF(123.5, 120) << qint64(0) << 4;
        // 4.5 mm is 9 points, beyond reach, so the press falls through to the photo on top, upper,
        // which starts moving.
        QTest::newRow("handle-too-far") << qint64(0) << qint64(0) << QPointF(124.5, 120) << qint64(1) << -1;
        // Upper's top middle is (110, 60); a press 2 mm above it picks handle 1.
        QTest::newRow("top-middle-handle") << qint64(1) << qint64(0) << QPointF(110, 58) << qint64(1) << 1;
    }
    void press() {
        QFETCH(qint64, selected);
        QFETCH(qint64, lowerOrder);
        QFETCH(QPointF, at);
        QFETCH(qint64, selects);
        QFETCH(int, handle);
        Board board({lower, upper}, selected);
        board.work->photos[0].layerOrder = lowerOrder;
        board.press(at);
        QCOMPARE(board.work->selectedPhoto, selects);
        // -2 in the table means no drag at all, and a move also leaves no handle, so both map to
        // -1 here.
        QCOMPARE(board.canvas.dragHandle.value_or(-1), qint64(std::max(handle, -1)));
        // dragState exists for any drag, whether a move or a resize.
        QCOMPARE(bool(board.canvas.dragState), handle != -2);
        if (handle != -2) {
            // The start point is stored in sheet millimetres, the same units the press was given
            // in.
            QCOMPARE(*board.canvas.dragStartPoint, at);
            QVERIFY(sameRect(*board.canvas.dragStartFrame, board.frame(selects)));
        }
    }

    void refusedPress_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("busy") << "busy";
        QTest::newRow("print") << "print";
        QTest::newRow("tiny-view") << "tiny";
        QTest::newRow("no-owner") << "owner";
    }
    void refusedPress() {
        QFETCH(QString, why);
        Board board({lower});
        board.work->busy = why == QLatin1String("busy");
        board.canvas.forPrint = why == QLatin1String("print");
        // 50 points across is less than the two 28-point margins, leaving the sheet no room, and
        // the press is refused.
        if (why == QLatin1String("tiny"))
            board.canvas.resize(50, 400);
        if (why == QLatin1String("owner"))
            board.canvas.owner = nullptr;
        board.press({30, 30});
        // A refused press must neither select the photo under it nor leave any drag state behind.
        QCOMPARE(board.work->selectedPhoto, qint64(-1));
        QVERIFY(idle(board.canvas));
    }

    void drag_data() {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QList<QPointF>>("path");
        QTest::addColumn<int>("fit"); // 0 keeps the proportions
        QTest::addColumn<bool>("equalSize");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QString>("step"); // empty: no undo step

        const QString move = QStringLiteral("Taşıma");
        const QString resize = QStringLiteral("Boyutlandırma");
        const QRectF start(20, 20, 50, 50);
        // Moves add up: (5, 0) and then (10, 5) from the press point put the frame at (30, 25).
        QTest::newRow("move") << QPointF(40, 40) << QList<QPointF>{{45, 40}, {50, 45}} << 0 << false
                              << QRectF(30, 25, 50, 50) << move;
        // Dragging 120 mm left would reach x = -100; the frame stops at the sheet edge, x = 0.
        QTest::newRow("move-stops-at-edge")
            << QPointF(40, 40) << QList<QPointF>{{-80, 40}} << 0 << false << QRectF(0, 20, 50, 50) << move;
        QTest::newRow("click") << QPointF(40, 40) << QList<QPointF>{} << 0 << false << start << QString();
        // A drag that ends where it started records no step.
        QTest::newRow("there-and-back")
            << QPointF(40, 40) << QList<QPointF>{{90, 90}, {40, 40}} << 0 << false << start << QString();
        // (70, 70) is the bottom-right corner; moving it by (10, 5) with proportions kept grows
        // both sides by 7.5, halfway between the two.
        QTest::newRow("corner-keeps-ratio") << QPointF(70, 70) << QList<QPointF>{{80, 75}} << 0 << false
                                            << QRectF(20, 20, 57.5, 57.5) << resize;
        // With aspect 1 each side follows its own axis, giving 60 × 55.
        QTest::newRow("corner-free") << QPointF(70, 70) << QList<QPointF>{{80, 75}} << 1 << false
                                     << QRectF(20, 20, 60, 55) << resize;
        // equalSize forbids both moving and resizing by hand.
        QTest::newRow("equal-size-refuses-move")
            << QPointF(40, 40) << QList<QPointF>{{60, 60}} << 0 << true << start << QString();
        QTest::newRow("equal-size-refuses-resize")
            << QPointF(70, 70) << QList<QPointF>{{80, 80}} << 0 << true << start << QString();
    }
    void drag() {
        QFETCH(QPointF, from);
        QFETCH(QList<QPointF>, path);
        QFETCH(int, fit);
        QFETCH(bool, equalSize);
        QFETCH(QRectF, frame);
        QFETCH(QString, step);
        Board board({QRectF(20, 20, 50, 50)}, 0);
        board.work->settings.aspect = fit;
        board.work->settings.equalSize = equalSize;
        board.press(from);
        for (const QPointF& point : std::as_const(path))
            board.moveTo(point);
        board.release(path.isEmpty() ? from : path.last());

        QCOMPARE(board.frame(0), frame);
        QVERIFY(idle(board.canvas));
        QUndoStack* undo = board.work->undoStack();
        QCOMPARE(undo->count(), step.isEmpty() ? 0 : 1);
        if (step.isEmpty())
            return;
        QCOMPARE(undo->undoText(), step);
        // Undoing the single step must bring back the frame the board started with.
        undo->undo();
        QVERIFY(sameRect(board.frame(0), QRectF(20, 20, 50, 50)));
    }

    // A photo beneath, once dragged, is raised and then wins the next press, also above a layer
    // order at the end of the 64-bit range; the drag is one step that puts every order back.
    void draggedPhotoComesOnTop_data() {
        constexpr qint64 highest = std::numeric_limits<qint64>::max();
        QTest::addColumn<QList<qint64>>("orders");
        QTest::newRow("plain") << QList<qint64>{0, 0};
        QTest::newRow("beneath-the-highest") << QList<qint64>{0, highest};
        QTest::newRow("both-at-the-highest") << QList<qint64>{highest, highest};
    }
    void draggedPhotoComesOnTop() {
        QFETCH(QList<qint64>, orders);
        Board board({lower, upper});
        // Orders at the qint64 maximum check that raising still works when no higher order is
        // left.
        for (qsizetype i = 0; i < orders.size(); ++i)
            board.work->photos[i].layerOrder = orders[i];
        board.press({30, 30});
        // A one-millimetre move is enough to count as a drag and raise the photo.
        board.moveTo({31, 31});
        board.release({31, 31});
        QCOMPARE(board.work->selectedPhoto, qint64(0));
        QCOMPARE(board.work->undoStack()->count(), 1);
        // (90, 90) lies in both photos, and the raised lower one now wins.
        board.press({90, 90});
        QCOMPARE(board.work->selectedPhoto, qint64(0));
        board.release({90, 90});
        // undoEdit reverses the drag, which must restore both original orders.
        board.work->undoEdit();
        for (qsizetype i = 0; i < orders.size(); ++i)
            QCOMPARE(board.work->photos[i].layerOrder, orders[i]);
    }

    void keys_data() {
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<int>("photos");
        QTest::addColumn<QString>("step");

        const QRectF start(20, 20, 50, 50);
        const QString move = QStringLiteral("Taşıma");
        const QString removal = QStringLiteral("Silme");
        // Arrows move the selection 1 mm, or 5 mm with Shift.
        QTest::newRow("right") << qint64(0) << int(Qt::Key_Right) << false << true << QRectF(21, 20, 50, 50)
                               << 2 << move;
        QTest::newRow("shift-right") << qint64(0) << int(Qt::Key_Right) << true << true
                                     << QRectF(25, 20, 50, 50) << 2 << move;
        QTest::newRow("down") << qint64(0) << int(Qt::Key_Down) << false << true << QRectF(20, 21, 50, 50)
                              << 2 << move;
        QTest::newRow("shift-up") << qint64(0) << int(Qt::Key_Up) << true << true << QRectF(20, 15, 50, 50)
                                  << 2 << move;
        QTest::newRow("left") << qint64(0) << int(Qt::Key_Left) << false << true << QRectF(19, 20, 50, 50)
                              << 2 << move;
        // Without a selection arrows are not kept, so they pass on to other widgets.
        QTest::newRow("arrow-without-selection")
            << qint64(-1) << int(Qt::Key_Right) << false << false << start << 2 << QString();
        QTest::newRow("other-key") << qint64(0) << int(Qt::Key_A) << false << false << start << 2
                                   << QString();
        // Deleting photo 1 leaves one photo in the work and photo 0's frame as it was.
        QTest::newRow("backspace") << qint64(1) << int(Qt::Key_Backspace) << false << true << start << 1
                                   << removal;
        QTest::newRow("forward-delete")
            << qint64(1) << int(Qt::Key_Delete) << false << true << start << 1 << removal;
        // Delete is kept even with nothing selected, but it records no step.
        QTest::newRow("delete-without-selection")
            << qint64(-1) << int(Qt::Key_Delete) << false << true << start << 2 << QString();
    }
    void keys() {
        QFETCH(qint64, selected);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(bool, kept);
        QFETCH(QRectF, frame);
        QFETCH(int, photos);
        QFETCH(QString, step);
        Board board({QRectF(20, 20, 50, 50), QRectF(120, 120, 50, 50)}, selected);
        QCOMPARE(board.key(key, shift ? Qt::ShiftModifier : Qt::NoModifier), kept);
        QVERIFY(sameRect(board.frame(0), frame));
        QCOMPARE(board.work->photos.size(), photos);
        QCOMPARE(board.work->undoStack()->count(), step.isEmpty() ? 0 : 1);
        // undoText is compared even for rows without a step, because an empty stack's undo text is
        // empty.
        QCOMPARE(board.work->undoStack()->undoText(), step);
    }

    void eachArrowPressIsOneStep() {
        Board board({QRectF(20, 20, 50, 50)}, 0);
        board.key(Qt::Key_Right);
        board.key(Qt::Key_Right);
        // Repeated arrow presses are not merged: two presses give two steps, and undoing one
        // leaves the first 1 mm move.
        QCOMPARE(board.work->undoStack()->count(), 2);
        board.work->undoStack()->undo();
        QVERIFY(sameRect(board.frame(0), QRectF(21, 20, 50, 50)));
    }

    void contextMenu_data() {
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<qint64>("selects"); // -1: no menu

        // A right click on a photo selects it before the menu opens.
        QTest::newRow("on-photo") << qint64(-1) << QPointF(30, 30) << qint64(0);
        QTest::newRow("empty-sheet-with-selection") << qint64(1) << QPointF(190, 280) << qint64(1);
        // With no selection and nothing under the point, no menu is made.
        QTest::newRow("empty-sheet-without-selection") << qint64(-1) << QPointF(190, 280) << qint64(-1);
    }
    void contextMenu() {
        QFETCH(qint64, selected);
        QFETCH(QPointF, at);
        QFETCH(qint64, selects);
        Board board({lower, upper}, selected);
        const auto menu = board.canvas.contextMenuAt(viewPoint(at));
        QVERIFY(idle(board.canvas));
        QCOMPARE(board.work->selectedPhoto, selects);
        QCOMPARE(bool(menu), selects >= 0);
        if (!menu)
            return;
        QCOMPARE(titles(*menu), menuTitles);
        // The menu's entries carry no shortcuts of their own.
        for (const QAction* action : menu->actions())
            QVERIFY(action->shortcut().isEmpty());
        menu->actions().at(0)->trigger(); // "Öne getir"
        // Triggering an entry goes through the undo stack as a named step.
        QCOMPARE(board.work->undoStack()->undoText(), QStringLiteral("Öne getirme"));
    }

    // The distance already dragged stays, and so must the way back.
    void rightClickDuringADragKeepsItsStep_data() {
        QTest::addColumn<QPointF>("pressAt");
        QTest::addColumn<QRectF>("dragged");
        QTest::addColumn<QString>("step");
        QTest::newRow("move") << QPointF(40, 40) << QRectF(30, 30, 50, 50) << QStringLiteral("Taşıma");
        QTest::newRow("resize") << QPointF(70, 70) << QRectF(20, 20, 60, 60)
                                << QStringLiteral("Boyutlandırma");
    }
    void rightClickDuringADragKeepsItsStep() {
        QFETCH(QPointF, pressAt);
        QFETCH(QRectF, dragged);
        QFETCH(QString, step);
        const QRectF start(20, 20, 50, 50);
        Board board({start}, 0);
        board.press(pressAt);
        // Moves the pointer 10 mm each way from the press: the frame goes to (30, 30) for a move,
        // or to (20, 20, 60, 60) for a corner resize.
        board.moveTo(pressAt + QPointF(10, 10));
        QVERIFY(sameRect(board.frame(0), dragged));

        // Opening the menu in the middle of a drag ends the drag but keeps what was already done
        // as one step.
        const auto menu = board.canvas.contextMenuAt(viewPoint(pressAt + QPointF(10, 10)));
        QVERIFY(menu);
        QCOMPARE(board.work->undoStack()->count(), 1);
        QCOMPARE(board.work->undoStack()->undoText(), step);
        // The left button is still down, but no drag follows the menu.
        board.moveTo(pressAt + QPointF(30, 30));
        board.release(pressAt + QPointF(30, 30));
        QVERIFY(sameRect(board.frame(0), dragged));
        QCOMPARE(board.work->undoStack()->count(), 1);

        board.work->undoStack()->undo();
        QVERIFY(sameRect(board.frame(0), start));
    }

    void contextMenuEventShowsMenuWithoutWaiting() {
        Board board({lower});
        const QPoint at = viewPoint({30, 30}).toPoint();
        // sendEvent returns while the popup is still active, so the handler shows the menu without
        // waiting in a loop of its own until it closes.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, board.canvas.mapToGlobal(at));
        QCoreApplication::sendEvent(&board.canvas, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(titles(*menu), menuTitles);
        // Closing the popup keeps it from lingering into the next test.
        menu->close();
    }

    // While a file operation runs the menu's commands rest, as the edit buttons do, also when the
    // operation starts with the menu open; they act again once it ends.
    void contextMenuRestsWhileBusy_data() {
        QTest::addColumn<bool>("busyFirst");
        QTest::newRow("busy-before-the-menu") << true;
        QTest::newRow("busy-while-it-is-open") << false;
    }
    void contextMenuRestsWhileBusy() {
        QFETCH(bool, busyFirst);
        Board board({lower}, 0);
        if (busyFirst)
            board.work->setBusy(true);
        const QPoint at = viewPoint({30, 30}).toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, board.canvas.mapToGlobal(at));
        QCoreApplication::sendEvent(&board.canvas, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // Set again so that the busy-while-open row becomes busy only after the menu is shown; for
        // the other row it is already set.
        board.work->setBusy(true);
        const PhotoTransform before = PhotoTransform::of(board.work->photos[0]);
        // Every entry must be disabled, and triggering each one anyway must change nothing.
        for (QAction* action : menu->actions()) {
            QVERIFY(!action->isEnabled());
            action->trigger();
        }
        // Typed as a person would: down to "90° döndür" and Return.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        // Neither the direct triggers nor the keyboard choice changed the photo or recorded a
        // step.
        QCOMPARE(PhotoTransform::of(board.work->photos[0]), before);
        QCOMPARE(board.work->undoStack()->count(), 0);

        board.work->setBusy(false);
        // Entry 3 is the quarter-turn rotation; once the work is no longer busy it acts again.
        QAction* rotate = menu->actions().at(3);
        QVERIFY(rotate->isEnabled());
        rotate->trigger();
        QCOMPARE(board.work->photos[0].quarterTurns, qint64(1));
        menu->close();
    }

    void pinch_data() {
        QTest::addColumn<bool>("forPrint");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<QRectF>("frame");

        // 0.5 scales the 40 × 30 frame by 1.5 about its centre (40, 40), giving 60 × 45 from (10,
        // 17.5).
        QTest::newRow("zooms-selection") << false << qint64(0) << QRectF(10, 17.5, 60, 45);
        // Without a selection, or on a print canvas, the pinch changes nothing.
        QTest::newRow("no-selection") << false << qint64(-1) << QRectF(20, 25, 40, 30);
        QTest::newRow("print-canvas") << true << qint64(0) << QRectF(20, 25, 40, 30);
    }
    void pinch() {
        QFETCH(bool, forPrint);
        QFETCH(qint64, selected);
        QFETCH(QRectF, frame);
        Board board({QRectF(20, 25, 40, 30)}, selected);
        board.work->photos[0].zoom = 1;
        board.canvas.forPrint = forPrint;
        board.pinch(0.5);
        QCOMPARE(board.frame(0), frame);
    }

    // A pinch is one step from its begin to its end; events outside a gesture stay one each.
    void pinchGestureIsOneStep_data() {
        QTest::addColumn<bool>("framed");
        QTest::addColumn<int>("steps");
        QTest::newRow("begin-to-end") << true << 1;
        // Five pinches outside a begin/end pair become five separate steps.
        QTest::newRow("bare-events") << false << 5;
    }
    void pinchGestureIsOneStep() {
        QFETCH(bool, framed);
        QFETCH(int, steps);
        const QRectF start(20, 25, 40, 30);
        Board board({start}, 0);
        board.work->photos[0].zoom = 1;
        if (framed)
            board.gesture(Qt::BeginNativeGesture);
        for (int i = 0; i < 5; ++i)
            board.pinch(0.1);
        QVERIFY(!sameRect(board.frame(0), start));
        if (framed)
            board.gesture(Qt::EndNativeGesture);
        QCOMPARE(board.work->undoStack()->count(), steps);
        QCOMPARE(board.work->undoStack()->undoText(), QStringLiteral("Boyutlandırma"));
        // The gesture state is clear afterwards, whether the gesture was ended or only bare events
        // came.
        QVERIFY(!board.work->zoomGesture);
        // Going back to index 0 undoes every step, in either row, to the start frame.
        board.work->undoStack()->setIndex(0);
        QVERIFY(sameRect(board.frame(0), start));
    }

    void cursor_data() {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("shape");

        // Photo 0 (20, 20, 50, 50) is selected, so its handles decide the cursor near its edges.
        QTest::newRow("photo") << QPointF(40, 40) << int(Qt::OpenHandCursor);
        // (22, 22) is 2 mm inside the top-left corner.
        QTest::newRow("corner-handle") << QPointF(22, 22) << int(Qt::CrossCursor);
        QTest::newRow("top-middle") << QPointF(45, 17.5) << int(Qt::SizeVerCursor);
        // 2.5 mm (5 points) right of the right edge still counts as the handle.
        QTest::newRow("right-middle") << QPointF(72.5, 45) << int(Qt::SizeHorCursor);
        // 3 mm (6 points) out no longer counts, and the sheet shows the arrow.
        QTest::newRow("handle-edge-outside") << QPointF(73, 45) << int(Qt::ArrowCursor);
        // A photo that is not selected still shows the open hand, since a press would pick it.
        QTest::newRow("other-photo") << QPointF(150, 150) << int(Qt::OpenHandCursor);
        QTest::newRow("empty-sheet") << QPointF(100, 250) << int(Qt::ArrowCursor);
    }
    void cursor() {
        QFETCH(QPointF, at);
        QFETCH(int, shape);
        Board board({QRectF(20, 20, 50, 50), QRectF(120, 120, 50, 50)}, 0);
        board.hover(at);
        QCOMPARE(int(board.canvas.cursor().shape()), shape);
    }

    void pressedPhotoShowsClosedHandUntilRelease() {
        Board board({QRectF(20, 20, 50, 50)});
        board.press({40, 40});
        // A press on a photo switches to the closed hand for the drag, and the release brings back
        // the open hand while the pointer is still over the photo.
        QCOMPARE(board.canvas.cursor().shape(), Qt::ClosedHandCursor);
        board.release({40, 40});
        QCOMPARE(board.canvas.cursor().shape(), Qt::OpenHandCursor);
    }

    void printCanvasNeverTakesFocus() {
        Board board({lower});
        board.canvas.forPrint = true;
        board.canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board.canvas));
        // The print canvas refuses focus outright, so even a real click leaves it unfocused.
        QCOMPARE(board.canvas.focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(&board.canvas, Qt::LeftButton, {}, viewPoint({30, 30}).toPoint());
        QVERIFY(!board.canvas.hasFocus());

        Board screen({lower});
        screen.canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen.canvas));
        // The screen canvas, by contrast, takes focus when clicked.
        QVERIFY(screen.canvas.focusPolicy() & Qt::ClickFocus);
    }
};

QTEST_MAIN(CanvasTest)
#include "tst_canvas.moc"
