/*
 * Tests how a work window keeps its widgets in step with its Work. It covers page and selection
 * clamping, the zoom slider's range and rounding, the inspector and equal-size texts with the
 * decimal comma, the controls busy mode turns off, the layout buttons, and how the photo list
 * model reports inserts, changes and resets. Windows come from WorkWindow or from shownGridWindow
 * with sample photos. Each test changes the Work's fields directly, then calls refresh, emits
 * inspectorChanged or calls setBusy before reading the widgets. initTestCase sets Turkish texts so
 * buttons can be found by title, and Seams captures the alerts.
 */
#include "seams.h"
#include "workwindow.h"

#include "editor/fitcomparison.h"
#include "look/buttons.h"
#include "look/photorow.h"
#include "editor/phototable.h"
#include "window/phototable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QUndoStack>

namespace {

// Gives -1 unless exactly one row is selected, so a selection of several rows counts as none.
qint64 selectedRow(const DocumentControls& shown) {
    const QModelIndexList rows = shown.table->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

// The enabled state of each inspector control, taken at one moment so a data row can compare them
// all.
struct ControlState {
    bool slider, width, height, copies, crop, cutMarks;
};

ControlState inspectorState(const DocumentControls& shown) {
    return {shown.zoomSlider->isEnabled(),          shown.widthField->isEnabled(),
            shown.heightField->isEnabled(),         shown.copiesField->isEnabled(),
            shown.fitSelectedEntirely->isEnabled(), shown.cutMarksBox->isEnabled()};
}

// Gives the first button with that exact text, or null. Callers check the result before using it.
ActionButton* buttonTitled(const DocumentWindow& window, const QString& title) {
    for (ActionButton* button : window.findChildren<ActionButton*>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// Matches on the button's count, not its text, so it does not depend on the language.
LayoutButton* layoutButton(const DocumentControls& shown, qint64 count) {
    for (LayoutButton* button : shown.layoutButtons) {
        if (button->count() == count)
            return button;
    }
    return nullptr;
}

} // namespace

class SyncTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    // The window's buttons are found by their Turkish titles.
    void initTestCase() { qputenv("VELLUMO_LANG", "tr"); }

    void emptyWork() {
        auto shown = std::make_unique<WorkWindow>();
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        // Stale values are planted before refresh to show that an empty work resets them: no
        // selection, first page, 100 % zoom and blank size fields.
        work->selectedPhoto = 3;
        work->page = 2;
        controls.zoomValue->setText(QStringLiteral("%250"));
        controls.widthField->setText(QStringLiteral("12.0"));
        work->refresh();
        QCOMPARE(work->selectedPhoto, qint64(-1));
        QCOMPARE(work->page, qint64(0));
        QCOMPARE(controls.pageLabel->text(), QStringLiteral("1 / 1"));
        QCOMPARE(controls.galleryCount->text(), QStringLiteral("0"));
        QCOMPARE(controls.sheetInfo->text(), QStringLiteral("A4 · Dikey"));
        QCOMPARE(controls.selectedName->text(), QStringLiteral("Bir fotoğraf ekle veya seç"));
        QCOMPARE(controls.zoomValue->text(), QStringLiteral("%100"));
        QVERIFY(controls.widthField->text().isEmpty() && controls.heightField->text().isEmpty());
        QVERIFY(controls.physicalSize->text().isEmpty());
        QCOMPARE(controls.zoomSlider->value(), 100);
        const ControlState state = inspectorState(controls);
        QVERIFY(!state.slider && !state.width && !state.height && !state.copies && !state.crop);
        // Cut marks stay enabled with no photos, unlike the other inspector controls.
        QVERIFY(state.cutMarks);
        QVERIFY(!controls.fitPreview->photo);
        QCOMPARE(photoTable(*shown->window).rowCount(), 0);
    }

    void clamps_data() {
        QTest::addColumn<int>("photoCount");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<qint64>("pageAfter");
        QTest::addColumn<qint64>("selectedAfter");
        QTest::addColumn<QString>("label");
        // Seven photos fill two pages, so page 5 clamps to the last page, 1, shown as "2 / 2".
        QTest::newRow("page-beyond-the-last")
            << 7 << qint64(5) << qint64(6) << qint64(1) << qint64(6) << "2 / 2";
        QTest::newRow("negative-page") << 7 << qint64(-3) << qint64(0) << qint64(0) << qint64(0) << "1 / 2";
        // A selection past the end falls back to the first photo, not the last.
        QTest::newRow("selection-beyond-the-list")
            << 3 << qint64(0) << qint64(9) << qint64(0) << qint64(0) << "1 / 1";
        QTest::newRow("no-selection-with-photos")
            << 3 << qint64(0) << qint64(-1) << qint64(0) << qint64(0) << "1 / 1";
        // Eight photos exactly fill two pages, so no empty third page appears and photo 7 stays on
        // page 1.
        QTest::newRow("exactly-full-pages")
            << 8 << qint64(2) << qint64(7) << qint64(1) << qint64(7) << "2 / 2";
    }
    void clamps() {
        QFETCH(int, photoCount);
        auto shown = shownGridWindow(photoCount);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        QFETCH(qint64, page);
        QFETCH(qint64, selected);
        work->page = page;
        work->selectedPhoto = selected;
        work->refresh();
        QTEST(work->page, "pageAfter");
        QTEST(work->selectedPhoto, "selectedAfter");
        QTEST(controls.pageLabel->text(), "label");
        QCOMPARE(controls.galleryCount->text(), QString::number(photoCount));
        // The list's selected row must follow the clamped selection, not the value set before the
        // refresh.
        QCOMPARE(selectedRow(controls), work->selectedPhoto);
    }

    // The slider counts whole percent; a zoom outside its range widens it.
    void zoomDisplay_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // The default range runs from 25 to 300.
        QTest::newRow("normal") << 1.0 << 25 << 300 << 100 << "%100";
        // A zoom of 3.5 is 350 %, past 300, so the maximum widens to 400.
        QTest::newRow("above-range") << 3.5 << 25 << 400 << 350 << "%350";
        QTest::newRow("exactly-300") << 3.0 << 25 << 300 << 300 << "%300";
        // 0.125 is 12.5 %. The minimum drops to 12 while the value rounds to 13.
        QTest::newRow("below-range") << 0.125 << 12 << 300 << 13 << "%13";
        // 1.125 is exact in binary, so 112.5 rounds away from zero to 113, and 1.124 gives 112.4,
        // which becomes 112.
        QTest::newRow("half-rounds-away") << 1.125 << 25 << 300 << 113 << "%113";
        QTest::newRow("just-below-half") << 1.124 << 25 << 300 << 112 << "%112";
    }
    void zoomDisplay() {
        QFETCH(double, zoom);
        auto shown = shownGridWindow(1);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        // The window wires the slider: a moved slider zooms.
        work->photos[0].zoom = zoom;
        // The signal updates the inspector alone, without a full refresh.
        emit work->inspectorChanged();
        QTEST(controls.zoomSlider->minimum(), "minimum");
        QTEST(controls.zoomSlider->maximum(), "maximum");
        QTEST(controls.zoomSlider->value(), "value");
        QTEST(controls.zoomValue->text(), "text");
        // Showing the zoom is not a zoom command.
        QCOMPARE(work->photos[0].zoom, zoom);
        // Changing the slider to display the zoom must not push an undo command or write back a
        // rounded zoom.
        QCOMPARE(work->undoStack()->count(), 0);

        work->photos.clear();
        work->refresh();
        // With no photo the value returns to 100, but the widened maximum stays.
        QCOMPARE(controls.zoomSlider->value(), 100);
        QTEST(controls.zoomSlider->maximum(), "maximum"); // the range stays as last set
    }

    void selectedPhotoTexts() {
        auto shown = shownGridWindow(3, 1);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        work->photos[1].title = QStringLiteral("gelin.jpg");
        // The frame is set by hand, so the fields show it rounded to one decimal: 60.04 becomes
        // "60,0", 40.06 becomes "40,1" and the position 10.26 / 20.74 becomes "10,3 / 20,7".
        work->photos[1].frame = QRectF(10.26, 20.74, 60.04, 40.06);
        work->photos[1].fitEntireImage = true;
        emit work->inspectorChanged();
        // The number before the title is the photo's position counted from 1.
        QCOMPARE(controls.selectedName->text(), QStringLiteral("2. gelin.jpg"));
        QCOMPARE(controls.widthField->text(), QStringLiteral("60,0"));
        QCOMPARE(controls.heightField->text(), QStringLiteral("40,1"));
        QCOMPARE(controls.physicalSize->text(), QStringLiteral("Konum: 10,3 / 20,7 mm"));
        QVERIFY(controls.fitSelectedEntirely->isChecked());
        QCOMPARE(controls.fitPreview->photo->id, work->photos[1].id);

        // Without a manual frame the layout's frame is shown.
        work->selectedPhoto = 0;
        emit work->inspectorChanged();
        // Photo 0 has no manual frame, so the expected texts come from autoFrame and are written
        // with the same one-decimal format and comma.
        const QRectF layout = work->autoFrame(0);
        QCOMPARE(controls.widthField->text(), QString::asprintf("%.1f", layout.width()).replace(u'.', u','));
        QCOMPARE(controls.physicalSize->text(),
                 QString::asprintf("Konum: %.1f / %.1f mm", layout.x(), layout.y()).replace(u'.', u','));
        QVERIFY(!controls.fitSelectedEntirely->isChecked());
    }

    // The Turkish window writes every size with the decimal comma: a template's, one put back
    // after a refused size, the hint that repeats them and the selected photo's frame.
    void sizesShowTheDecimalComma() {
        auto shown = shownGridWindow(2);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        // The paper is changed before the ready button is clicked, so the template's sizes are
        // those for A5.
        work->settings.paper = QStringLiteral("A5");
        work->refresh();
        Seams alerts;
        // Ready button 8 holds the covers template, so the common width becomes 14.8 cm.
        controls.readyButtons.at(8)->click(); // two covers on A5, 14.8 cm wide
        QCOMPARE(controls.commonWidth->text(), QStringLiteral("14,8"));
        QVERIFY2(controls.equalHint->text().startsWith(QStringLiteral("Her kutu 14,8 × ")),
                 qPrintable(controls.equalHint->text()));
        // "4,8" is accepted, then "abc" is refused with one alert, and the field is put back to
        // the last taken value.
        for (const QString& typed : {QStringLiteral("4,8"), QStringLiteral("abc")}) {
            controls.commonWidth->selectAll();
            QTest::keyClicks(controls.commonWidth, typed);
            QTest::keyClick(controls.commonWidth, Qt::Key_Return);
        }
        QCOMPARE(alerts.alerts.size(), 1);
        // The setting stores millimetres, so 4,8 cm is 48.
        QCOMPARE(work->settings.photoWidth, std::optional(48.0));
        QCOMPARE(controls.commonWidth->text(), QStringLiteral("4,8"));
        QVERIFY2(controls.equalHint->text().startsWith(QStringLiteral("Her kutu 4,8 × ")),
                 qPrintable(controls.equalHint->text()));
        // The inspector shows the photo's frame in millimetres with one decimal, so it shows
        // "48,0".
        QCOMPARE(controls.widthField->text(), QStringLiteral("48,0"));
    }

    // A length typed with a point is shown with the comma once taken, and the hint that echoes
    // the common sizes never mixes the two marks.
    void takenLengthsShowTheComma_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("hint"); // how it begins; none for the photo's own size
        QTest::newRow("common width") << "width" << "6.2" << "6,2" << "Her kutu 6,2 × 14 cm.";
        QTest::newRow("common height") << "height" << "12.5" << "12,5" << "Her kutu 10 × 12,5 cm.";
        // The text keeps the typed precision, so "10.0" stays "10,0" and the hint repeats it that
        // way.
        QTest::newRow("the size it has") << "width" << "10.0" << "10,0" << "Her kutu 10,0 × 14 cm.";
        // Ready button 9 holds the identity card template, so the other side of the box comes from
        // it, 5.4 cm.
        QTest::newRow("beside a template's size") << "width after Kimlik" << "6.2" << "6,2"
                                                  << "Her kutu 6,2 × 5,4 cm.";
        QTest::newRow("typed with the comma") << "width" << "6,25" << "6,25" << "Her kutu 6,25 × 14 cm.";
        // No hint is checked for this row, since the photo's own width is not one of the common
        // sizes.
        QTest::newRow("photo width") << "photo width" << "60.5" << "60,5" << QString();
    }
    void takenLengthsShowTheComma() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        auto shown = shownGridWindow(2);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        Seams alerts;
        // Each row sets up the state its field needs before typing: a template, equal size on, or
        // nothing for the photo's own width.
        if (field == QLatin1String("width after Kimlik"))
            controls.readyButtons.at(9)->click();
        else if (field != QLatin1String("photo width")) {
            work->settings.equalSize = true;
            work->refresh();
        }
        QLineEdit* typedInto = field == QLatin1String("photo width") ? controls.widthField
                               : field == QLatin1String("height")    ? controls.commonHeight
                                                                     : controls.commonWidth;
        typedInto->selectAll();
        QTest::keyClicks(typedInto, typed);
        QTest::keyClick(typedInto, Qt::Key_Return);
        // No alert at all, so every typed value here, point or comma, is taken.
        QVERIFY(alerts.alerts.isEmpty());
        QTEST(typedInto->text(), "shown");
        QFETCH(QString, hint);
        if (!hint.isEmpty())
            QVERIFY2(controls.equalHint->text().startsWith(hint), qPrintable(controls.equalHint->text()));
    }

    void unplaceablePhotoKeepsTheSizeTexts() {
        auto shown = shownGridWindow(1);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        work->settings.equalSize = true;
        // A 420 mm box is too wide for A4, so the photo gets no frame to show.
        work->settings.photoWidth = 420; // no box fits on A4
        controls.widthField->setText(QStringLiteral("71.0"));
        controls.physicalSize->setText(QStringLiteral("Konum: 1.0 / 2.0 mm"));
        emit work->inspectorChanged();
        // Without a frame the size and position texts keep whatever they held, while the name
        // still updates.
        QCOMPARE(controls.widthField->text(), QStringLiteral("71.0"));
        QCOMPARE(controls.physicalSize->text(), QStringLiteral("Konum: 1.0 / 2.0 mm"));
        QCOMPARE(controls.selectedName->text(), QStringLiteral("1. photo.jpg"));
    }

    void copiesFieldShowsTheGroupSize_data() {
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<QString>("copies");
        QTest::newRow("in-a-group-of-three") << qint64(2) << "3";
        QTest::newRow("the-group-source") << qint64(0) << "3";
        QTest::newRow("alone") << qint64(1) << "1";
    }
    void copiesFieldShowsTheGroupSize() {
        auto shown = shownGridWindow(4);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        // The group is keyed by photo 0's id, so photo 0 counts as a member without its own
        // copyGroup, making three with photos 2 and 3.
        const QUuid group = work->photos[0].id; // the first print is the group's source
        work->photos[2].copyGroup = group;
        work->photos[3].copyGroup = group;
        QFETCH(qint64, selected);
        work->selectedPhoto = selected;
        emit work->inspectorChanged();
        QTEST(controls.copiesField->text(), "copies");

        // Clearing the selection leaves the copies text as it was, so the row's value is read a
        // second time.
        work->selectedPhoto = -1;
        emit work->inspectorChanged();
        QTEST(controls.copiesField->text(), "copies"); // kept without a selection
    }

    void enabledControls_data() {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("equalSize");
        QTest::addColumn<bool>("placement"); // slider and size fields
        QTest::addColumn<bool>("copies");
        QTest::addColumn<bool>("crop");
        QTest::addColumn<bool>("cutMarks");
        // Columns are the selection, busy and equal size, then whether placement, copies, crop and
        // cut marks are enabled.
        QTest::newRow("selected") << true << false << false << true << true << true << true;
        // Equal size takes over the slider and size fields, while copies and crop stay available.
        QTest::newRow("equal-size") << true << false << true << false << true << true << true;
        // Busy turns off every inspector control, cut marks included.
        QTest::newRow("busy") << true << true << false << false << false << false << false;
        QTest::newRow("nothing-selected") << false << false << false << false << false << false << true;
        QTest::newRow("nothing-selected-busy") << false << true << false << false << false << false << false;
    }
    void enabledControls() {
        QFETCH(bool, selected);
        QFETCH(bool, busy);
        QFETCH(bool, equalSize);
        // Zero photos is how a row gets no selection at all.
        auto shown = shownGridWindow(selected ? 2 : 0);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        work->settings.equalSize = equalSize;
        work->setBusy(busy);
        const ControlState state = inspectorState(controls);
        QTEST(state.slider, "placement");
        QTEST(state.width, "placement");
        QTEST(state.height, "placement");
        QTEST(state.copies, "copies");
        QTEST(state.crop, "crop");
        QTEST(state.cutMarks, "cutMarks");
    }

    void busySwitchesEditingControlsOnly() {
        auto shown = shownGridWindow(2);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        ActionButton* undo = buttonTitled(*shown->window, QStringLiteral("Geri al"));
        ActionButton* previous = buttonTitled(*shown->window, QStringLiteral("‹"));
        LayoutButton* four = layoutButton(controls, 4);
        QVERIFY(undo && previous && four);
        // Editing controls that busy mode must turn off and back on.
        const QList<QWidget*> switched = {undo,      four,         controls.paper, controls.count,
                                          controls.fit, controls.margin, controls.gap,   controls.landscape};
        // The equal-size fields follow the equal-size panel's own rule, not this switch.
        const QList<QWidget*> leftAlone = {previous, controls.workPicker, controls.table, controls.sameSize};

        work->setBusy(true);
        QVERIFY(work->busy);
        for (QWidget* control : switched)
            QVERIFY2(!control->isEnabled(), control->metaObject()->className());
        for (QWidget* control : leftAlone)
            QVERIFY2(control->isEnabled(), control->metaObject()->className());

        work->setBusy(false);
        QVERIFY(!work->busy);
        for (QWidget* control : switched)
            QVERIFY2(control->isEnabled(), control->metaObject()->className());
        // The slider comes back too, since two photos are loaded and one is selected.
        QVERIFY(controls.zoomSlider->isEnabled());
    }

    void layoutButtonsAndSettingsFollowTheWork() {
        auto shown = std::make_unique<WorkWindow>();
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        LayoutButton& two = *layoutButton(controls, 2);
        LayoutButton& four = *layoutButton(controls, 4);
        work->photos = samplePhotos(2);
        // With automatic layout on and two photos, the two-per-page button is chosen.
        work->refresh(); // automatic layout: as many per page as there are photos
        QVERIFY(two.chosen() && !four.chosen());

        // With automatic layout off, the marked button comes from the settings' own count, which
        // here is four.
        work->automaticLayout = false;
        work->settings.paper = QStringLiteral("A3");
        work->settings.horizontal = true;
        work->refresh();
        QVERIFY(!two.chosen() && four.chosen());
        QCOMPARE(controls.sheetInfo->text(), QStringLiteral("A3 · Yatay"));
        // The settings read back from the controls must equal the work's current settings, paper
        // included.
        QCOMPARE(controlSettings(*shown), work->currentSettings());
        QCOMPARE(controlSettings(*shown).paper, QStringLiteral("A3"));
    }

    void photoListRows() {
        auto shown = shownGridWindow(2);
        Work* work = shown->work.get();
        work->photos[1].title = QStringLiteral("b.png");
        work->photos[1].zoom = 0.5;
        work->refresh();
        PhotoTableModel& list = photoTable(*shown->window);
        QCOMPARE(&photoTable(*shown->window), &list); // attached once
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.index(1).data().toString(), QStringLiteral("2. b.png"));
        // The detail text joins the sample photo's pixel size with its zoom as a percentage, so
        // 0.5 becomes "%50".
        QCOMPARE(list.index(1).data(PhotoRow::Role).value<PhotoRow>().detailText(),
                 QStringLiteral("4000 × 3000 · %50"));

        // A frame edit reloads the selected row.
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        // applyFrame acts on the selected photo, row 0, and signals just that row.
        work->applyFrame(QRectF(10, 10, 40, 30));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 0);

        // Rows the photos no longer have give nothing until the next reload.
        work->photos.removeLast();
        QVERIFY(!list.index(1).data().isValid());
    }

    // A reload tells the list what changed: a photo added below is a row inserted, not the list
    // started over, so the rows on screen are not drawn again for it while an import runs.
    void photoListReloadsOnlyWhatChanged() {
        auto shown = shownGridWindow(3);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        PhotoTableModel& list = photoTable(*shown->window);
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        // A copy of photo 0 is appended so the only difference is one new row at the end.
        work->photos.append(work->photos[0]);
        work->photos.last().title = QStringLiteral("d.png");
        work->refresh();
        QCOMPARE(reset.size(), 0);
        QCOMPARE(inserted.size(), 1);
        // The insert starts at row 3, the first new row, and the rows already shown send no
        // change.
        QCOMPARE(inserted[0][1].toInt(), 3);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(list.rowCount(), 4);
        QCOMPARE(list.index(3).data().toString(), QStringLiteral("4. d.png"));
        QCOMPARE(selectedRow(controls), qint64(0));

        work->photos[1].title = QStringLiteral("b.png");
        work->refresh();
        // Only the retitled row sends a change, with first and last index both 1.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(changed[0][1].toModelIndex().row(), 1);

        // Fewer photos: the list starts over, with the rows that remain.
        work->photos.removeFirst();
        work->refresh();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(list.index(0).data().toString(), QStringLiteral("1. b.png"));
        // The selection stays on row 0, which now holds a different photo.
        QCOMPARE(selectedRow(controls), qint64(0));
    }

    void choosingARowSelectsThePhoto() {
        auto shown = shownGridWindow(9);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        QItemSelectionModel* selection = controls.table->selectionModel();
        // Selecting row 6 selects photo 6 and moves to its page. With 9 photos that is the second
        // of three.
        selection->select(photoTable(*shown->window).index(6), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(work->selectedPhoto, qint64(6));
        QCOMPARE(work->page, qint64(1));
        QCOMPARE(controls.pageLabel->text(), QStringLiteral("2 / 3"));
        // Choosing a row is not an undoable command.
        QCOMPARE(work->undoStack()->count(), 0);

        // Clearing the list's selection keeps the photo selected, and its row shown.
        selection->clearSelection();
        QCOMPARE(work->selectedPhoto, qint64(6));
        QCOMPARE(selectedRow(controls), qint64(6));
        work->refresh();
        QCOMPARE(selectedRow(controls), qint64(6));
    }

    // Commands act on the work's selection, so a row the busy work refused is not left chosen.
    void refusedRowShowsTheWorksSelectionAgain() {
        auto shown = shownGridWindow(9, 2);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        QListView* table = controls.table;
        // Shown on its own for the clicks, then back where the work keeps it.
        QWidget* home = table->parentWidget();
        const auto putBack = qScopeGuard([&] { table->setParent(home); });
        table->setParent(nullptr);
        table->resize(240, 700);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table));
        // While busy, a click on row 1 is refused, and the list shows row 2 again, both as
        // selected and as current.
        work->setBusy(true);
        const QRect row = table->visualRect(photoTable(*shown->window).index(1));
        QVERIFY(row.isValid());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        QCOMPARE(work->selectedPhoto, qint64(2));
        QCOMPARE(selectedRow(controls), qint64(2));
        QCOMPARE(table->currentIndex().row(), 2);

        work->setBusy(false);
        // The same click works once busy is off.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        QCOMPARE(work->selectedPhoto, qint64(1));
        QCOMPARE(selectedRow(controls), qint64(1));
    }

    void refreshSelectingItsRowDoesNotSelectAgain() {
        auto shown = shownGridWindow(8);
        Work* work = shown->work.get();
        const DocumentControls& controls = shown->controls();
        // Photo 0 selected while page 1 is shown: selecting it again would go back to page 0.
        work->page = 1;
        work->refresh();
        QCOMPARE(selectedRow(controls), qint64(0));
        QCOMPARE(work->page, qint64(1));
        // The window's own selection is over: the next row chosen in the list selects its photo.
        controls.table->selectionModel()->select(photoTable(*shown->window).index(5),
                                                      QItemSelectionModel::ClearAndSelect);
        QVERIFY(work->selectedPhoto == 5);
    }

    void showAsksThroughTheAlertSeam() {
        Seams seams;
        auto shown = std::make_unique<WorkWindow>();
        Work* work = shown->work.get();
        // A warning becomes an alert with the application name as its message, the warning as its
        // informative text and no extra buttons.
        work->warn(QStringLiteral("Kaydedilemedi.\nDisk dolu."));
        QCOMPARE(seams.alerts.size(), 1);
        QCOMPARE(seams.alerts[0].message, QStringLiteral("Vellumo"));
        QCOMPARE(seams.alerts[0].informativeText, QStringLiteral("Kaydedilemedi.\nDisk dolu."));
        QVERIFY(seams.alerts[0].buttons.isEmpty());
    }

    void windowUndoIsTheWorksOwn() {
        auto shown = std::make_unique<WorkWindow>();
        Work* work = shown->work.get();
        // The window's undo stack must be the same object as the work's, so undo in the window
        // acts on the work.
        QCOMPARE(shown->window->work().undoStack(), work->undoStack());
    }
};

QTEST_MAIN(SyncTest)
#include "tst_sync.moc"
