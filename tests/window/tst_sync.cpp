#include "../editor/shownwork.h"

#include "editor/fitcomparison.h"
#include "look/buttons.h"
#include "look/photorow.h"
#include "editor/phototable.h"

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

qint64 selectedRow(const Controller& work) {
    const QModelIndexList rows = work.table->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

struct ControlState {
    bool slider, width, height, copies, crop, cutMarks;
};

ControlState inspectorState(const Controller& work) {
    return {work.zoomSlider->isEnabled(),          work.widthField->isEnabled(),
            work.heightField->isEnabled(),         work.copiesField->isEnabled(),
            work.fitSelectedEntirely->isEnabled(), work.cutMarksBox->isEnabled()};
}

} // namespace

class SyncTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    void emptyWork() {
        auto work = openWork();
        work->selectedPhoto = 3;
        work->page = 2;
        work->zoomValue->setText(QStringLiteral("%250"));
        work->widthField->setText(QStringLiteral("12.0"));
        work->refresh();
        QCOMPARE(work->selectedPhoto, qint64(-1));
        QCOMPARE(work->page, qint64(0));
        QCOMPARE(work->pageLabel->text(), QStringLiteral("1 / 1"));
        QCOMPARE(work->galleryCount->text(), QStringLiteral("0"));
        QCOMPARE(work->sheetInfo->text(), QStringLiteral("A4 · Dikey"));
        QCOMPARE(work->selectedName->text(), QStringLiteral("Bir fotoğraf ekle veya seç"));
        QCOMPARE(work->zoomValue->text(), QStringLiteral("%100"));
        QVERIFY(work->widthField->text().isEmpty() && work->heightField->text().isEmpty());
        QVERIFY(work->physicalSize->text().isEmpty());
        QCOMPARE(work->zoomSlider->value(), 100);
        const ControlState state = inspectorState(*work);
        QVERIFY(!state.slider && !state.width && !state.height && !state.copies && !state.crop);
        QVERIFY(state.cutMarks);
        QVERIFY(!work->fitPreview->photo);
        QCOMPARE(photoTable(*work).rowCount(), 0);
    }

    void clamps_data() {
        QTest::addColumn<int>("photoCount");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<qint64>("pageAfter");
        QTest::addColumn<qint64>("selectedAfter");
        QTest::addColumn<QString>("label");
        QTest::newRow("page-beyond-the-last")
            << 7 << qint64(5) << qint64(6) << qint64(1) << qint64(6) << "2 / 2";
        QTest::newRow("negative-page") << 7 << qint64(-3) << qint64(0) << qint64(0) << qint64(0) << "1 / 2";
        QTest::newRow("selection-beyond-the-list")
            << 3 << qint64(0) << qint64(9) << qint64(0) << qint64(0) << "1 / 1";
        QTest::newRow("no-selection-with-photos")
            << 3 << qint64(0) << qint64(-1) << qint64(0) << qint64(0) << "1 / 1";
        QTest::newRow("exactly-full-pages")
            << 8 << qint64(2) << qint64(7) << qint64(1) << qint64(7) << "2 / 2";
    }
    void clamps() {
        QFETCH(int, photoCount);
        auto work = shownGridWork(photoCount);
        QFETCH(qint64, page);
        QFETCH(qint64, selected);
        work->page = page;
        work->selectedPhoto = selected;
        work->refresh();
        QTEST(work->page, "pageAfter");
        QTEST(work->selectedPhoto, "selectedAfter");
        QTEST(work->pageLabel->text(), "label");
        QCOMPARE(work->galleryCount->text(), QString::number(photoCount));
        QCOMPARE(selectedRow(*work), work->selectedPhoto);
    }

    // The slider counts whole percent; a zoom outside its range widens it.
    void zoomDisplay_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("normal") << 1.0 << 25 << 300 << 100 << "%100";
        QTest::newRow("above-range") << 3.5 << 25 << 400 << 350 << "%350";
        QTest::newRow("exactly-300") << 3.0 << 25 << 300 << 300 << "%300";
        QTest::newRow("below-range") << 0.125 << 12 << 300 << 13 << "%13";
        QTest::newRow("half-rounds-away") << 1.125 << 25 << 300 << 113 << "%113";
        QTest::newRow("just-below-half") << 1.124 << 25 << 300 << 112 << "%112";
    }
    void zoomDisplay() {
        QFETCH(double, zoom);
        auto work = shownGridWork(1);
        // Wired as in the window: a moved slider zooms.
        connect(work->zoomSlider, &QSlider::valueChanged, work.get(), [&work] { work->zoomChanged(); });
        work->photos[0].zoom = zoom;
        work->updateInspector();
        QTEST(work->zoomSlider->minimum(), "minimum");
        QTEST(work->zoomSlider->maximum(), "maximum");
        QTEST(work->zoomSlider->value(), "value");
        QTEST(work->zoomValue->text(), "text");
        // Showing the zoom is not a zoom command.
        QCOMPARE(work->photos[0].zoom, zoom);
        QCOMPARE(work->editorUndo->count(), 0);

        work->photos.clear();
        work->refresh();
        QCOMPARE(work->zoomSlider->value(), 100);
        QTEST(work->zoomSlider->maximum(), "maximum"); // the range stays as last set
    }

    void selectedPhotoTexts() {
        auto work = shownGridWork(3, 1);
        work->photos[1].title = QStringLiteral("gelin.jpg");
        work->photos[1].frame = QRectF(10.26, 20.74, 60.04, 40.06);
        work->photos[1].fitEntireImage = true;
        work->updateInspector();
        QCOMPARE(work->selectedName->text(), QStringLiteral("2. gelin.jpg"));
        QCOMPARE(work->widthField->text(), QStringLiteral("60.0"));
        QCOMPARE(work->heightField->text(), QStringLiteral("40.1"));
        QCOMPARE(work->physicalSize->text(), QStringLiteral("Konum: 10.3 / 20.7 mm"));
        QVERIFY(work->fitSelectedEntirely->isChecked());
        QCOMPARE(work->fitPreview->photo->id, work->photos[1].id);

        // Without a manual frame the layout's frame is shown.
        work->selectedPhoto = 0;
        work->updateInspector();
        const QRectF layout = work->autoFrame(0);
        QCOMPARE(work->widthField->text(), QString::asprintf("%.1f", layout.width()));
        QCOMPARE(work->physicalSize->text(),
                 QString::asprintf("Konum: %.1f / %.1f mm", layout.x(), layout.y()));
        QVERIFY(!work->fitSelectedEntirely->isChecked());
    }

    void unplaceablePhotoKeepsTheSizeTexts() {
        auto work = shownGridWork(1);
        work->sameSize->setChecked(true);
        work->commonWidth->setText(QStringLiteral("42")); // no box fits on A4
        work->widthField->setText(QStringLiteral("71.0"));
        work->physicalSize->setText(QStringLiteral("Konum: 1.0 / 2.0 mm"));
        work->updateInspector();
        QCOMPARE(work->widthField->text(), QStringLiteral("71.0"));
        QCOMPARE(work->physicalSize->text(), QStringLiteral("Konum: 1.0 / 2.0 mm"));
        QCOMPARE(work->selectedName->text(), QStringLiteral("1. photo.jpg"));
    }

    void copiesFieldShowsTheGroupSize_data() {
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<QString>("copies");
        QTest::newRow("in-a-group-of-three") << qint64(2) << "3";
        QTest::newRow("the-group-source") << qint64(0) << "3";
        QTest::newRow("alone") << qint64(1) << "1";
    }
    void copiesFieldShowsTheGroupSize() {
        auto work = shownGridWork(4);
        const QUuid group = work->photos[0].id; // the first print is the group's source
        work->photos[2].copyGroup = group;
        work->photos[3].copyGroup = group;
        QFETCH(qint64, selected);
        work->selectedPhoto = selected;
        work->updateInspector();
        QTEST(work->copiesField->text(), "copies");

        work->selectedPhoto = -1;
        work->updateInspector();
        QTEST(work->copiesField->text(), "copies"); // kept without a selection
    }

    void enabledControls_data() {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("equalSize");
        QTest::addColumn<bool>("placement"); // slider and size fields
        QTest::addColumn<bool>("copies");
        QTest::addColumn<bool>("crop");
        QTest::addColumn<bool>("cutMarks");
        QTest::newRow("selected") << true << false << false << true << true << true << true;
        QTest::newRow("equal-size") << true << false << true << false << true << true << true;
        QTest::newRow("busy") << true << true << false << false << false << false << false;
        QTest::newRow("nothing-selected") << false << false << false << false << false << false << true;
        QTest::newRow("nothing-selected-busy") << false << true << false << false << false << false << false;
    }
    void enabledControls() {
        QFETCH(bool, selected);
        QFETCH(bool, busy);
        QFETCH(bool, equalSize);
        auto work = shownGridWork(selected ? 2 : 0);
        work->sameSize->setChecked(equalSize);
        work->setBusy(busy);
        const ControlState state = inspectorState(*work);
        QTEST(state.slider, "placement");
        QTEST(state.width, "placement");
        QTEST(state.height, "placement");
        QTEST(state.copies, "copies");
        QTEST(state.crop, "crop");
        QTEST(state.cutMarks, "cutMarks");
    }

    void busySwitchesEditingControlsOnly() {
        auto work = shownGridWork(2);
        ActionButton undo(QStringLiteral("Geri al"));
        ActionButton previous(QStringLiteral("‹"));
        LayoutButton four(4);
        work->editButtons.append(&undo);
        work->layoutButtons.append(&four);
        const QList<QWidget*> switched = {&undo,     &four,        work->paper, work->count,
                                          work->fit, work->margin, work->gap,   work->landscape};
        // The equal-size fields follow the equal-size panel's own rule, not this switch.
        const QList<QWidget*> leftAlone = {&previous, work->workPicker, work->table, work->sameSize};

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
        QVERIFY(work->zoomSlider->isEnabled());
        work->editButtons.clear();
        work->layoutButtons.clear();
    }

    void layoutButtonsAndSettingsFollowTheWork() {
        auto work = openWork();
        LayoutButton two(2);
        LayoutButton four(4);
        work->layoutButtons = {&two, &four};
        work->photos = samplePhotos(2);
        work->refresh(); // automatic layout: as many per page as there are photos
        QVERIFY(two.chosen() && !four.chosen());

        work->automaticLayout = false;
        work->paper->setCurrentText(QStringLiteral("A3"));
        work->landscape->setChecked(true);
        work->refresh();
        QVERIFY(!two.chosen() && four.chosen());
        QCOMPARE(work->sheetInfo->text(), QStringLiteral("A3 · Yatay"));
        QCOMPARE(work->lastSettings, work->currentSettings());
        QCOMPARE(work->lastSettings.paper, QStringLiteral("A3"));
        work->layoutButtons.clear();
    }

    void photoListRows() {
        auto work = shownGridWork(2);
        work->photos[1].title = QStringLiteral("b.png");
        work->photos[1].zoom = 0.5;
        work->refresh();
        PhotoTableModel& list = photoTable(*work);
        QCOMPARE(&photoTable(*work), &list); // attached once
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.index(1).data().toString(), QStringLiteral("2. b.png"));
        QCOMPARE(list.index(1).data(PhotoRow::Role).value<PhotoRow>().detailText(),
                 QStringLiteral("4000 × 3000 · %50"));

        // A frame edit reloads the selected row.
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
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
        auto work = shownGridWork(3);
        PhotoTableModel& list = photoTable(*work);
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        work->photos.append(work->photos[0]);
        work->photos.last().title = QStringLiteral("d.png");
        work->refresh();
        QCOMPARE(reset.size(), 0);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0][1].toInt(), 3);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(list.rowCount(), 4);
        QCOMPARE(list.index(3).data().toString(), QStringLiteral("4. d.png"));
        QCOMPARE(selectedRow(*work), qint64(0));

        work->photos[1].title = QStringLiteral("b.png");
        work->refresh();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(changed[0][1].toModelIndex().row(), 1);

        // Fewer photos: the list starts over, with the rows that remain.
        work->photos.removeFirst();
        work->refresh();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(list.index(0).data().toString(), QStringLiteral("1. b.png"));
        QCOMPARE(selectedRow(*work), qint64(0));
    }

    void choosingARowSelectsThePhoto() {
        auto work = shownGridWork(9);
        QItemSelectionModel* selection = work->table->selectionModel();
        selection->select(photoTable(*work).index(6), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(work->selectedPhoto, qint64(6));
        QCOMPARE(work->page, qint64(1));
        QCOMPARE(work->pageLabel->text(), QStringLiteral("2 / 3"));
        QCOMPARE(work->editorUndo->count(), 0);

        // Clearing the list's selection keeps the photo selected, and its row shown.
        selection->clearSelection();
        QCOMPARE(work->selectedPhoto, qint64(6));
        QCOMPARE(selectedRow(*work), qint64(6));
        work->refresh();
        QCOMPARE(selectedRow(*work), qint64(6));
    }

    // Commands act on the work's selection, so a row the busy work refused is not left chosen.
    void refusedRowShowsTheWorksSelectionAgain() {
        auto work = shownGridWork(9, 2);
        QListView* table = work->table;
        // Shown on its own for the clicks, then back where the work keeps it.
        QWidget* home = table->parentWidget();
        const auto putBack = qScopeGuard([&] { table->setParent(home); });
        table->setParent(nullptr);
        table->resize(240, 700);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table));
        work->setBusy(true);
        const QRect row = table->visualRect(photoTable(*work).index(1));
        QVERIFY(row.isValid());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        QCOMPARE(work->selectedPhoto, qint64(2));
        QCOMPARE(selectedRow(*work), qint64(2));
        QCOMPARE(table->currentIndex().row(), 2);

        work->setBusy(false);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        QCOMPARE(work->selectedPhoto, qint64(1));
        QCOMPARE(selectedRow(*work), qint64(1));
    }

    void refreshSelectingItsRowDoesNotSelectAgain() {
        auto work = shownGridWork(8);
        // Photo 0 selected while page 1 is shown: selecting it again would go back to page 0.
        work->page = 1;
        work->refresh();
        QCOMPARE(selectedRow(*work), qint64(0));
        QCOMPARE(work->page, qint64(1));
        QVERIFY(!work->selectionSync);
    }

    void showAsksThroughTheAlertSeam() {
        AlertRecorder alerts;
        auto work = openWork();
        work->show(QStringLiteral("Kaydedilemedi.\nDisk dolu."));
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown[0].message, QStringLiteral("Vellumo"));
        QCOMPARE(alerts.shown[0].informativeText, QStringLiteral("Kaydedilemedi.\nDisk dolu."));
        QVERIFY(alerts.shown[0].buttons.isEmpty());
    }

    void windowUndoIsTheWorksOwn() {
        auto work = openWork();
        QCOMPARE(work->windowWillReturnUndoManager(), work->editorUndo);
    }
};

QTEST_MAIN(SyncTest)
#include "tst_sync.moc"
