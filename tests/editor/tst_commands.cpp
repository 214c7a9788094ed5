/*
 * Checks the editing commands of Work: framing, zoom, turning, centring, stacking, reset, page
 * settings, layout modes and cut marks, each with its undo and redo. Each slot builds a fresh Work
 * with shownGridWork or openWork and writes photo and settings fields directly to set up a case.
 * It then runs one command and inspects the photos, settings, page, status text and undo stack.
 * Data-driven slots take their cases from the rows of the matching _data slot, and
 * placementCommand lets a row name the placement command it runs. A refused command shows up as an
 * unchanged model and an undo stack with no new step.
 */
#include "shownwork.h"

#include "nearrect.h"
#include "seams.h"

#include <QTest>
#include <QUndoStack>
#include <functional>
#include <limits>

namespace {

using Command = std::function<void(Work&)>;

// Placement commands by name, so that tables can say which one a row runs.
Command placementCommand(const QString& name) {
    // Built once, on the first call, and shared by every later call; each lambda runs one command
    // with fixed arguments, e.g. drag always applies the frame 30,40 sized 50×60.
    static const QHash<QString, Command> commands = {
        {QStringLiteral("drag"), [](Work& w) { w.applyFrame(QRectF(30, 40, 50, 60)); }},
        {QStringLiteral("typed-width"),
         [](Work& w) { w.setDimension(0, QStringLiteral("50")); }},
        {QStringLiteral("zoom"), [](Work& w) { w.setZoom(0.5); }},
        {QStringLiteral("zoom-in"), [](Work& w) { w.zoomIn(); }},
        {QStringLiteral("centre"), [](Work& w) { w.centerPhoto(); }},
        {QStringLiteral("rotate"), [](Work& w) { w.rotatePhoto(); }},
        {QStringLiteral("forward"), [](Work& w) { w.bringForward(); }},
        {QStringLiteral("backward"), [](Work& w) { w.sendBackward(); }},
        {QStringLiteral("reset"), [](Work& w) { w.resetZoom(); }},
    };
    // For a name missing from the table, QHash::value returns an empty std::function, and calling
    // it throws std::bad_function_call, so every name a row uses must appear above.
    return commands.value(name);
}

} // namespace

// QTest runs each private slot as one test, and a slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class CommandsTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    // Framing must lift the selected photo above the others on its page only when it is not
    // already strictly on top.
    void applyFrameRaisesAbovePhotosOfThePage_data() {
        QTest::addColumn<QList<qint64>>("orders"); // of the page's photos; the first is selected
        QTest::addColumn<qint64>("raised");
        // The highest other order is 5, so the selected photo goes to 5 + 1 = 6.
        QTest::newRow("below-others") << QList<qint64>{1, 0, 2, 5} << qint64(6);
        // A tie with the top still counts as below, so 5 becomes 5 + 1 = 6.
        QTest::newRow("level-with-top") << QList<qint64>{5, 5, 0, 0} << qint64(6);
        // 7 is already above 5, so the order is kept.
        QTest::newRow("already-on-top") << QList<qint64>{7, 5, 0, 0} << qint64(7);
        // With no other photo on the page nothing lies above it, and 3 stays.
        QTest::newRow("alone-on-its-page") << QList<qint64>{3} << qint64(3);
    }
    void applyFrameRaisesAbovePhotosOfThePage() {
        QFETCH(QList<qint64>, orders);
        auto work = shownGridWork(orders.size());
        for (qsizetype i = 0; i < orders.size(); ++i)
            work->photos[i].layerOrder = orders[i];
        // Any frame will do, because only the stacking effect is checked here.
        work->applyFrame(QRectF(10, 10, 40, 30));
        QTEST(work->photos[0].layerOrder, "raised");
        // The other photos keep their orders, so raising one never renumbers the rest.
        for (qsizetype i = 1; i < orders.size(); ++i)
            QCOMPARE(work->photos[i].layerOrder, orders[i]);
    }

    // Four states in which applyFrame must do nothing.
    void applyFrameRefused_data() {
        QTest::addColumn<QString>("condition");
        QTest::newRow("busy") << QStringLiteral("busy");
        QTest::newRow("equal-size") << QStringLiteral("equal-size");
        QTest::newRow("no-selection") << QStringLiteral("no-selection");
        QTest::newRow("stale-selection") << QStringLiteral("stale-selection");
    }
    void applyFrameRefused() {
        QFETCH(QString, condition);
        auto work = shownGridWork(2);
        // Busy and equal size each refuse the command; otherwise the selection is -1, meaning
        // none, or 2, one past the last of two photos.
        if (condition == QLatin1String("busy"))
            work->busy = true;
        else if (condition == QLatin1String("equal-size"))
            work->settings.equalSize = true;
        else
            work->selectedPhoto = condition == QLatin1String("no-selection") ? -1 : 2;
        work->applyFrame(QRectF(10, 10, 40, 30));
        // Neither photo gained a frame, and the zoom keeps its default of 1.0.
        QVERIFY(!work->photos[0].frame && !work->photos[1].frame);
        QCOMPARE(work->photos[0].zoom, 1.0);
    }

    void rotationTurnsAboutTheCentre() {
        auto work = shownGridWork(1);
        work->photos[0].frame = QRectF(10, 20, 60, 40);
        work->rotatePhoto();
        // Frame 10,20 sized 60×40 has its centre at 40,40; turned a quarter it is 40 wide and 60
        // high about that centre, so its corner is 40 − 20 = 20 and 40 − 30 = 10.
        COMPARE_RECT(*work->photos[0].frame, QRectF(20, 10, 40, 60));
        QCOMPARE(work->photos[0].quarterTurns, qint64(1));
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Döndürme"));

        // Undo restores both the frame and the turn count.
        work->undoEdit();
        COMPARE_RECT(*work->photos[0].frame, QRectF(10, 20, 60, 40));
        QCOMPARE(work->photos[0].quarterTurns, qint64(0));

        // Turn counts wrap, so 3 + 1 comes back to 0 rather than 4.
        work->photos[0].quarterTurns = 3;
        work->rotatePhoto();
        QCOMPARE(work->photos[0].quarterTurns, qint64(0));
    }

    void centringOnTheSheet() {
        auto work = shownGridWork(1);
        work->photos[0].frame = QRectF(3, 4, 100, 150);
        work->centerPhoto();
        // Only the position moves: (210 − 100) / 2 = 55 and (297 − 150) / 2 = 73.5 place the
        // 100×150 frame in the middle of a 210×297 sheet.
        COMPARE_RECT(*work->photos[0].frame, QRectF(55, 73.5, 100, 150));
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Ortalama"));
    }

    // Zoom is the size of the frame divided by the size of the photo's layout cell from autoFrame.
    void zoomScalesTheFrameAboutItsCentre() {
        auto work = shownGridWork(1);
        const QRectF layout = work->autoFrame(0);
        // Half the cell's size, placed at 40,50, so applyFrame must derive a zoom of 0.5.
        const QRectF half(40, 50, layout.width() / 2, layout.height() / 2);
        work->applyFrame(half);
        QCOMPARE(work->photos[0].zoom, 0.5);

        // Zoom 1 grows the frame to the full cell size about the half-size frame's centre, not its
        // corner and not the cell's own position.
        work->setZoom(1);
        QRectF doubled(0, 0, layout.width(), layout.height());
        doubled.moveCenter(half.center());
        COMPARE_RECT(*work->photos[0].frame, doubled);
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Boyutlandırma"));

        // Undo restores the earlier frame and the zoom derived from it.
        work->undoEdit();
        COMPARE_RECT(*work->photos[0].frame, half);
        QCOMPARE(work->photos[0].zoom, 0.5);
    }

    // Each row starts from a frame of startZoom times the cell, centred in the cell, runs one zoom
    // command and expects the given zoom.
    void zoomTargets_data() {
        QTest::addColumn<double>("startZoom"); // of a frame centred in its layout cell
        QTest::addColumn<QString>("command");
        QTest::addColumn<double>("zoom");
        // A requested zoom of 0.01 is raised to the floor of 0.05.
        QTest::newRow("below-floor") << 1.0 << QStringLiteral("0.01") << 0.05;
        // Zooming out from 0.1 ends at the same floor of 0.05.
        QTest::newRow("zoom-out-at-0.1") << 0.1 << QStringLiteral("out") << 0.05;
        // One zoom-in step from 0.5 gives 0.6.
        QTest::newRow("zoom-in") << 0.5 << QStringLiteral("in") << 0.6;
        // The slider value 110 is read as percent: 110 / 100 = 1.1.
        QTest::newRow("slider-percent") << 1.0 << QStringLiteral("slider-110") << 1.1;
    }
    void zoomTargets() {
        QFETCH(double, startZoom);
        QFETCH(QString, command);
        auto work = shownGridWork(1);
        const QRectF layout = work->autoFrame(0);
        // At 1.0 no frame is applied, so the photo has no manual frame and the command works from
        // its layout cell.
        if (startZoom != 1.0) {
            QRectF frame(0, 0, layout.width() * startZoom, layout.height() * startZoom);
            frame.moveCenter(layout.center());
            work->applyFrame(frame);
        }
        if (command == QLatin1String("out"))
            work->zoomOut();
        else if (command == QLatin1String("in"))
            work->zoomIn();
        else if (command.startsWith(QLatin1String("slider-"))) {
            // mid(7) skips the seven characters of "slider-", leaving e.g. "110".
            work->setZoom(command.mid(7).toInt() / 100.0); // the slider's value in percent
        } else
            work->setZoom(command.toDouble());
        QFETCH(double, zoom);
        const QRectF frame = *work->photos[0].frame;
        QVERIFY(near(work->photos[0].zoom, zoom));
        // Width and height both scale by the same zoom, so the cell's aspect ratio is kept.
        QVERIFY(near(frame.width(), layout.width() * zoom));
        QVERIFY(near(frame.height(), layout.height() * zoom));
        // Only the horizontal centre is compared.
        QVERIFY(near(frame.center().x(), layout.center().x()));
    }

    // A zoom of 10 would far exceed the sheet, so the frame stops at the widest size that fits:
    // 210 wide and at most 297 high.
    void zoomBeyondTheSheetEndsAtTheLargestFit() {
        auto work = shownGridWork(1);
        const QRectF layout = work->autoFrame(0);
        work->setZoom(10);
        const QRectF frame = *work->photos[0].frame;
        QCOMPARE(frame.width(), 210.0);
        QVERIFY(frame.height() <= 297);
        // The stored zoom is the one actually reached, 210 divided by the cell width, not the
        // requested 10.
        QCOMPARE(work->photos[0].zoom, 210 / layout.width());
    }

    // Unlike framing, bringForward moves the photo one above the page's highest order even when it
    // is already on top, and sendBackward moves it one below the lowest.
    void stacking_data() {
        QTest::addColumn<QList<qint64>>("orders"); // of the page's photos; the first is selected
        QTest::addColumn<bool>("forward");
        QTest::addColumn<qint64>("order");
        // Alone on its page the photo still moves: 0 + 1 = 1.
        QTest::newRow("forward-alone") << QList<qint64>{0} << true << qint64(1);
        // Already on top at 4, it goes to 4 + 1 = 5.
        QTest::newRow("forward-on-top-again") << QList<qint64>{4, 3} << true << qint64(5);
        // The highest order is 7, so the photo goes to 8; the photo at −2 plays no part.
        QTest::newRow("forward-below") << QList<qint64>{0, 7, -2} << true << qint64(8);
        // The lowest order is −2, so the photo goes to −2 − 1 = −3.
        QTest::newRow("backward") << QList<qint64>{0, 3, -2} << false << qint64(-3);
        QTest::newRow("backward-alone") << QList<qint64>{0} << false << qint64(-1);
    }
    void stacking() {
        QFETCH(QList<qint64>, orders);
        QFETCH(bool, forward);
        auto work = shownGridWork(orders.size());
        for (qsizetype i = 0; i < orders.size(); ++i)
            work->photos[i].layerOrder = orders[i];
        forward ? work->bringForward() : work->sendBackward();
        QTEST(work->photos[0].layerOrder, "order");
        QCOMPARE(work->undoStack()->undoText(),
                 forward ? QStringLiteral("Öne getirme") : QStringLiteral("Arkaya gönderme"));
        // Undo gives back the selected photo's exact earlier order.
        work->undoEdit();
        QCOMPARE(work->photos[0].layerOrder, orders[0]);
    }

    // Orders at the ends of the 64-bit range leave no room above or below: the photo still goes
    // to the top or bottom, the others keep their stacking, and one step puts every order back.
    void stackingAtTheEndsOfTheRange_data() {
        // These are the largest and smallest qint64, where max + 1 or min − 1 would overflow; each
        // row puts the selected photo at one of these limits or next to it.
        constexpr qint64 top = std::numeric_limits<qint64>::max();
        constexpr qint64 bottom = std::numeric_limits<qint64>::min();
        QTest::addColumn<QList<qint64>>("orders"); // of the page's photos; the first is selected
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("step");
        QTest::newRow("forward-below-the-highest")
            << QList<qint64>{0, top, 5} << QStringLiteral("forward") << QStringLiteral("Öne getirme");
        QTest::newRow("forward-at-the-highest")
            << QList<qint64>{top, -3} << QStringLiteral("forward") << QStringLiteral("Öne getirme");
        QTest::newRow("backward-above-the-lowest")
            << QList<qint64>{0, bottom, 5} << QStringLiteral("backward") << QStringLiteral("Arkaya gönderme");
        QTest::newRow("backward-at-the-lowest")
            << QList<qint64>{bottom, top} << QStringLiteral("backward") << QStringLiteral("Arkaya gönderme");
        // The typed width is checked for its stacking effect, with two photos tied at the top and
        // one at the bottom.
        QTest::newRow("typed-size-below-the-highest")
            << QList<qint64>{0, top, top, bottom} << QStringLiteral("typed-width")
            << QStringLiteral("Boyutlandırma");
        // Centring a photo that shares the highest order with another must still leave it alone on
        // top.
        QTest::newRow("centred-level-with-the-highest")
            << QList<qint64>{top, top} << QStringLiteral("centre") << QStringLiteral("Ortalama");
        QTest::newRow("turned-below-the-highest")
            << QList<qint64>{bottom, top} << QStringLiteral("rotate") << QStringLiteral("Döndürme");
    }
    void stackingAtTheEndsOfTheRange() {
        QFETCH(QList<qint64>, orders);
        QFETCH(QString, command);
        auto work = shownGridWork(orders.size());
        for (qsizetype i = 0; i < orders.size(); ++i)
            work->photos[i].layerOrder = orders[i];
        // Records how the photos other than the selected one were stacked before the command.
        QList<qint64> others = work->indicesForPage(0);
        others.removeOne(0);
        placementCommand(command)(*work);
        // A copy of the photos after the command, kept for comparison once undo and redo have run.
        const auto edited = work->photos;
        QList<qint64> drawn = work->indicesForPage(0);
        // Drawing order runs bottom to top, so after sendBackward the selected photo is drawn
        // first, and after any other command it is drawn last.
        QCOMPARE(command == QLatin1String("backward") ? drawn.takeFirst() : drawn.takeLast(), qint64(0));
        // The remaining photos keep their relative order; their numeric orders are not compared
        // and may differ.
        QCOMPARE(drawn, others);
        QTEST(work->undoStack()->undoText(), "step");
        // The whole change, including any renumbering of the other photos, is one undo step.
        QCOMPARE(work->undoStack()->count(), 1);
        work->undoEdit();
        // Undo must restore every photo's exact order, not only the relative stacking.
        for (qsizetype i = 0; i < orders.size(); ++i)
            QCOMPARE(work->photos[i].layerOrder, orders[i]);
        // Photo 0 had no frame before the command, and undo takes it back to that.
        QVERIFY(!work->photos[0].frame);
        work->redoEdit();
        // Redo must bring back each photo's full transform as the command first left it.
        for (qsizetype i = 0; i < orders.size(); ++i)
            QCOMPARE(PhotoTransform::of(work->photos[i]), PhotoTransform::of(edited[i]));
    }

    // Reset is accepted while busy, unlike the framing commands.
    void resetReturnsToTheLayoutEvenWhileBusy() {
        auto work = shownGridWork(1);
        Photo& photo = work->photos[0];
        photo.frame = QRectF(10, 20, 60, 40);
        photo.zoom = 0.5;
        photo.quarterTurns = 1;
        photo.layerOrder = 4;
        const PhotoTransform before = PhotoTransform::of(photo);
        work->busy = true;
        work->resetZoom();
        // Reset drops the manual frame, zoom and turn but leaves the layer order at 4.
        QVERIFY(!work->photos[0].frame);
        QCOMPARE(work->photos[0].zoom, 1.0);
        QCOMPARE(work->photos[0].quarterTurns, qint64(0));
        QCOMPARE(work->photos[0].layerOrder, qint64(4));
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Sıfırlama"));
        // Busy is cleared first, so undo is checked in the ordinary state.
        work->busy = false;
        work->undoEdit();
        QCOMPARE(PhotoTransform::of(work->photos[0]), before);
    }

    // Equal size gives every photo its box: only turning, stacking and resetting still act.
    void placementInEqualSizeMode_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("acts");
        // These five move or size the frame and are refused in equal size mode.
        for (const char* name : {"drag", "typed-width", "zoom", "zoom-in", "centre"})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
        // These four must change the selected photo and add one undo step.
        for (const char* name : {"rotate", "forward", "backward", "reset"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
    }
    void placementInEqualSizeMode() {
        QFETCH(QString, command);
        auto work = shownGridWork(2);
        work->settings.equalSize = true;
        work->photos[0].frame = QRectF(10, 20, 60, 40);
        const PhotoTransform before = *work->transformState();
        placementCommand(command)(*work);
        QFETCH(bool, acts);
        // A command that acts adds exactly one undo step; a refused one adds none.
        QCOMPARE(work->undoStack()->count(), acts ? 1 : 0);
        QCOMPARE(!(PhotoTransform::of(work->photos[0]) == before), acts);
        // In equal size mode turning changes only the turn count, and the frame set above stays
        // unchanged.
        if (command == QLatin1String("rotate"))
            COMPARE_RECT(*work->photos[0].frame, QRectF(10, 20, 60, 40));
    }

    // With no selection all nine commands, reset included, must be refused.
    void placementWithoutSelectionDoesNothing() {
        auto work = shownGridWork(2);
        work->selectedPhoto = -1;
        for (const char* name :
             {"drag", "typed-width", "zoom", "zoom-in", "centre", "rotate", "forward", "backward", "reset"})
            placementCommand(QString::fromLatin1(name))(*work);
        QCOMPARE(work->undoStack()->count(), 0);
        QVERIFY(!work->photos[0].frame && !work->photos[1].frame);
    }

    void validSettingsDropManualPlacements() {
        auto work = shownGridWork(6, 5);
        // Photo 2 gets a full manual placement so the test can see which parts a settings change
        // drops.
        work->photos[2].frame = QRectF(3, 4, 50, 60);
        work->photos[2].zoom = 0.5;
        work->photos[2].quarterTurns = 1;
        work->photos[2].layerOrder = 3;
        const QList<Photo> placed = work->photos;

        PageSettings two = work->currentSettings();
        two.count = 2;
        // A valid change is applied; it drops each manual frame and zoom but keeps the turn and
        // the layer order.
        work->changeSettings(two);
        QVERIFY(!work->photos[2].frame);
        QCOMPARE(work->photos[2].zoom, 1.0);
        QCOMPARE(work->photos[2].quarterTurns, qint64(1));
        QCOMPARE(work->photos[2].layerOrder, qint64(3));
        // Page 2 at two per page and page 1 at four per page both fit a selection at index 4 or 5.
        QCOMPARE(work->page, qint64(2)); // the selected photo's page at two per page
        QCOMPARE(work->settings.count, qint64(2));
        QCOMPARE(work->status(),
                 QStringLiteral("Yeni düzen uygulandı. Geri al ile önceki düzen ve elle "
                                "verdiğiniz konumlar geri gelir."));
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Sayfa düzeni"));

        // Undo brings back the old count of four, the manual frame and zoom, and the earlier page.
        work->undoEdit();
        QCOMPARE(QString::number(work->settings.count), QStringLiteral("4"));
        QCOMPARE(work->photos[2].frame, placed[2].frame);
        QCOMPARE(work->photos[2].zoom, 0.5);
        QCOMPARE(work->page, qint64(1));
        // Redo applies the new settings again and drops the frame once more.
        work->redoEdit();
        QCOMPARE(QString::number(work->settings.count), QStringLiteral("2"));
        QVERIFY(!work->photos[2].frame);
    }

    void invalidSettingsAreRolledBack_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("margin-too-large")
            << QStringLiteral("margin") << QStringLiteral("Boşluklar kâğıt için çok büyük.");
        QTest::newRow("common-size-too-small")
            << QStringLiteral("width") << QStringLiteral("Fotoğraf ölçüsü 0,5–42 cm arasında olmalı.");
        QTest::newRow("box-larger-than-sheet")
            << QStringLiteral("equal")
            << QStringLiteral("Bu ölçü kâğıda sığmıyor. Ölçüyü veya kenar payını küçültün.");
    }
    void invalidSettingsAreRolledBack() {
        QFETCH(QString, change);
        Seams alerts;
        auto work = openWork();
        work->automaticLayout = false;
        // Three sample photos on an A5 sheet at 36 per page with a gap of 20, with photo 1 placed
        // by hand.
        work->photos = samplePhotos(3);
        work->photos[1].frame = QRectF(5, 6, 40, 30);
        work->photos[1].zoom = 0.4;
        work->settings.paper = QStringLiteral("A5");
        work->settings.count = 36;
        work->settings.gap = 20;
        work->refresh();
        // Read only after refresh, so this holds the settings set up above.
        const PageSettings shown = work->currentSettings();
        const QList<Photo> photos = work->photos;

        PageSettings proposed = work->currentSettings();
        if (change == QLatin1String("margin")) {
            proposed.margin = 30;
        } else if (change == QLatin1String("width")) {
            // The text uses a decimal comma; 0.4 cm times 10 gives 4, below the 0,5 cm lower bound
            // in the message.
            proposed.photoWidth = centimetresOf(QStringLiteral("0,4")) * 10;
        } else {
            proposed.equalSize = true;
            // 420 is 42 cm, the top of the allowed range, yet as an equal-size box it is larger
            // than an A5 sheet of 148 by 210 mm.
            proposed.photoWidth = 420.0;
        }
        work->changeSettings(proposed);

        // Exactly one alert is recorded, and it carries the row's text.
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts[0].message, QStringLiteral("Vellumo"));
        QTEST(alerts.alerts[0].informativeText, "message");
        QVERIFY(alerts.alerts[0].buttons.isEmpty()); // the platform's single button
        // The shown settings and photo 1's manual placement are unchanged, and no undo step was
        // added.
        QCOMPARE(work->currentSettings(), shown);
        QCOMPARE(QString::number(work->settings.margin), QStringLiteral("8"));
        QCOMPARE(centimetreText(work->settings.commonWidth()), QStringLiteral("10"));
        // Compared with true, so both an unset and a false equalSize pass.
        QVERIFY(work->settings.equalSize != true);
        QCOMPARE(work->photos[1].frame, photos[1].frame);
        QCOMPARE(work->photos[1].zoom, 0.4);
        QCOMPARE(work->undoStack()->count(), 0);
    }

    // Busy refuses a settings change: the margin stays 8, the manual frame stays, and no undo step
    // is added.
    void settingsRefusedWhileBusy() {
        auto work = shownGridWork(2);
        work->photos[0].frame = QRectF(1, 2, 30, 40);
        work->busy = true;
        PageSettings proposed = work->currentSettings();
        proposed.margin = 5;
        work->changeSettings(proposed);
        QVERIFY(work->photos[0].frame);
        QCOMPARE(work->settings.margin, qint64(8));
        QCOMPARE(work->undoStack()->count(), 0);
    }

    void gridCountLeavesTheOtherModes() {
        auto work = openWork();
        work->photos = samplePhotos(3);
        work->refresh();
        // Choosing a grid count leaves automatic layout for two per page as one undo step, and
        // undo brings automatic layout back.
        work->chooseGridCount(2);
        QVERIFY(!work->automaticLayout);
        QCOMPARE(work->perPage(), qint64(2));
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Sayfa düzeni"));
        work->undoEdit();
        QVERIFY(work->automaticLayout);
    }

    // Choosing an aspect is one undo step, and undo and redo switch between the two values.
    void aspectChoiceIsOneStep() {
        auto work = shownGridWork(2);
        work->busy = true; // never refused
        work->setAspect(1);
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Oran ayarı"));
        QCOMPARE(work->settings.aspect, qint64(1));
        work->busy = false;
        work->undoEdit();
        QCOMPARE(work->settings.aspect, qint64(0));
        work->redoEdit();
        QCOMPARE(work->settings.aspect, qint64(1));
    }

    // useAutomaticLayout turns automatic layout on and equal size and crop-to-fill off;
    // autoArrange turns automatic layout off and those two on.
    void layoutModeCommands_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");
        QTest::newRow("automatic-layout") << true << QStringLiteral("Fotoğrafların tamamını yerleştirme")
                                          << QStringLiteral("Fotoğrafların tamamı, en-boy oranları korunarak "
                                                            "yerleştirildi.");
        QTest::newRow("arrange") << false << QStringLiteral("Otomatik yerleştirme")
                                 << QStringLiteral(
                                        "Fotoğraflar seçili düzene yerleştirildi. Geri al ile önceki "
                                        "konuma dönebilirsiniz.");
    }
    void layoutModeCommands() {
        QFETCH(bool, automatic);
        auto work = shownGridWork(6, 5);
        // Starts from manual layout with equal size and crop-to-fill on and photo 5 placed by
        // hand.
        work->settings.equalSize = true;
        work->settings.cropToFill = true;
        work->photos[5].frame = QRectF(1, 2, 30, 40);
        work->photos[5].zoom = 0.3;
        automatic ? work->useAutomaticLayout() : work->autoArrange();
        QCOMPARE(work->automaticLayout, automatic);
        QCOMPARE(work->settings.equalSize == true, !automatic);
        QCOMPARE(work->settings.cropToFill == true ? 1 : 0, automatic ? 0 : 1);
        // Both commands drop photo 5's manual frame and zoom.
        QVERIFY(!work->photos[5].frame);
        QCOMPARE(work->photos[5].zoom, 1.0);
        // The page shown is the one holding the selection: its index divided by photos per page.
        QCOMPARE(work->page, work->selectedPhoto / work->perPage());
        QTEST(work->undoStack()->undoText(), "action");
        QTEST(work->status(), "status");

        // Undo returns to the manual state set up above, with both flags on and photo 5's frame
        // back.
        work->undoEdit();
        QVERIFY(!work->automaticLayout);
        QVERIFY(work->settings.equalSize == true);
        QCOMPARE(work->settings.cropToFill == true ? 1 : 0, 1);
        QCOMPARE(work->photos[5].frame, std::optional(QRectF(1, 2, 30, 40)));
    }

    // Busy refuses both layout mode commands: the mode does not change, the frame is kept, and no
    // undo step is added.
    void layoutModeCommandsRefusedWhileBusy() {
        auto work = shownGridWork(1);
        work->photos[0].frame = QRectF(1, 2, 30, 40);
        work->busy = true;
        work->useAutomaticLayout();
        work->autoArrange();
        QVERIFY(!work->automaticLayout);
        QVERIFY(work->photos[0].frame);
        QCOMPARE(work->undoStack()->count(), 0);
    }

    // Each toggle is its own undo step under the same name, and each sets its own status text.
    void cutMarksTwiceAreTwoSteps() {
        auto work = shownGridWork(1);
        work->setCutMarks(true);
        QCOMPARE(work->status(),
                 QStringLiteral("Kesim çizgisi açıldı — giyotin ve makas kılavuzu baskıya eklenecek."));
        QCOMPARE(work->settings.cutMarks, std::optional(true));
        work->setCutMarks(false);
        QCOMPARE(work->status(), QStringLiteral("Kesim çizgisi kapatıldı."));
        QCOMPARE(work->undoStack()->count(), 2);
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Kesim çizgisi"));

        work->undoEdit();
        QVERIFY(work->settings.cutMarks == true);
        // The second undo returns to the state before either toggle, so the optional is empty
        // again rather than holding false.
        work->undoEdit();
        QVERIFY(work->settings.cutMarks != true);
        QVERIFY(!work->settings.cutMarks);
    }

    // Clears the manual frame and zoom, keeps layer order 9, jumps to page 0, and adds no undo
    // step.
    void clearManualLayoutGoesToTheFirstPage() {
        auto work = shownGridWork(6, 5);
        work->photos[5].frame = QRectF(1, 2, 30, 40);
        work->photos[5].zoom = 2;
        work->photos[5].layerOrder = 9;
        work->clearManualLayout();
        QVERIFY(!work->photos[5].frame);
        QCOMPARE(work->photos[5].zoom, 1.0);
        QCOMPARE(work->photos[5].layerOrder, qint64(9));
        QCOMPARE(work->page, qint64(0));
        QCOMPARE(work->undoStack()->count(), 0);
    }
};

// Supplies main, which runs every slot of CommandsTest; the moc output is included because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"
