/*
 * Tests how a work window's controls show a Work and how edits made through them change it. Most
 * slots build a window with shownGridWindow, a grid of sample photos at four per page. They then
 * act on it either by calling a Work method or by emitting a control's signal by hand. Each checks
 * three things: the photo data, the undo stack's count or text, and what the controls display
 * afterwards. Seams collects the alerts a slot raises, and the HermeticStorage field lives as long
 * as the test object, so every slot runs with it in place.
 */
#include "nearrect.h"
#include "seams.h"
#include "workwindow.h"

#include "editor/pagecanvas.h"
#include "editor/phototable.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

// What the window's controls show of a work, and how they act on it.
class WorkControlsTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    // The two previews are compared by address, so each window must build its own canvas rather
    // than share one.
    void everyWindowHasItsOwnCanvas() {
        WorkWindow one;
        WorkWindow other;
        QVERIFY(other.controls().preview != one.controls().preview);
    }

    void applyFrameKeepsTheFrameOnTheSheet_data() {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QRectF>("placed");
        QTest::newRow("inside") << QRectF(10, 20, 60, 40) << QRectF(10, 20, 60, 40);
        // The frame's right edge would be 180 + 60 = 240, so it is moved left to x 150, where its
        // right edge meets the sheet's 210 edge; the size is unchanged.
        QTest::newRow("beyond-right-edge") << QRectF(180, 20, 60, 40) << QRectF(150, 20, 60, 40);
        QTest::newRow("beyond-top-left") << QRectF(-15, -5, 60, 40) << QRectF(0, 0, 60, 40);
        // A frame twice the sheet is scaled by 210 / 420 = 0.5 to 210 × 148.5 and centred
        // vertically: (297 − 148.5) / 2 = 74.25.
        QTest::newRow("larger-than-sheet") << QRectF(0, 0, 420, 297) << QRectF(0, 74.25, 210, 148.5);
    }
    void applyFrameKeepsTheFrameOnTheSheet() {
        QFETCH(QRectF, frame);
        QFETCH(QRectF, placed);
        auto shown = shownGridWindow(1);
        Work* work = shown->work.get();
        // Read before applyFrame, as the base the expected zoom is measured against.
        const QRectF layout = work->autoFrame(0);
        work->applyFrame(frame);
        COMPARE_RECT(*work->photos[0].frame, placed);
        // Zoom is the placed width over the layout frame's width, so a frame as wide as its layout
        // cell has zoom 1.
        QCOMPARE(work->photos[0].zoom, placed.width() / layout.width());
        // The primitive records nothing itself.
        QCOMPARE(work->undoStack()->count(), 0);
        // The width field is refreshed to the placed width with one decimal, even when that
        // differs from the requested frame.
        QCOMPARE(shown->controls().widthField->text(), QString::asprintf("%.1f", placed.width()));
    }

    void typedSizes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("field"); // tag: 0 width, 1 height
        QTest::addColumn<int>("fitIndex");
        QTest::addColumn<QRectF>("frame"); // from (10, 20, 60, 40)
        // A comma is read as the decimal point; with fit index 0 the 60 : 40 ratio of 1.5 holds,
        // so height is 12.5 / 1.5 ≈ 8.33.
        QTest::newRow("comma-width-keeps-ratio") << "12,5" << 0 << 0 << QRectF(10, 20, 12.5, 12.5 / 1.5);
        QTest::newRow("point-height-keeps-ratio") << "30.5" << 1 << 0 << QRectF(10, 20, 30.5 * 1.5, 30.5);
        // Fit index 1 leaves the other side alone, so only the typed dimension changes.
        QTest::newRow("free-width") << "25" << 0 << 1 << QRectF(10, 20, 25, 40);
        QTest::newRow("free-height") << "25" << 1 << 1 << QRectF(10, 20, 60, 25);
        // These two rows put the lower bound between 3 and 4: 4 is taken, 3 leaves the frame as it
        // was.
        QTest::newRow("smallest") << "4" << 0 << 1 << QRectF(10, 20, 4, 40);
        QTest::newRow("too-small") << "3" << 0 << 0 << QRectF(10, 20, 60, 40);
        QTest::newRow("unreadable") << "abc" << 0 << 0 << QRectF(10, 20, 60, 40);
        QTest::newRow("empty") << "" << 1 << 0 << QRectF(10, 20, 60, 40);
        // Text that parses but is not finite is refused like unreadable text.
        QTest::newRow("not-finite") << "inf" << 0 << 0 << QRectF(10, 20, 60, 40);
    }
    void typedSizes() {
        QFETCH(QString, text);
        QFETCH(int, field);
        QFETCH(int, fitIndex);
        QFETCH(QRectF, frame);
        auto shown = shownGridWindow(1);
        Work* work = shown->work.get();
        work->photos[0].frame = QRectF(10, 20, 60, 40);
        // The aspect setting picks the mode the typed size is applied in: 0 keeps the frame's
        // ratio, 1 sets one side freely.
        work->settings.aspect = fitIndex;
        QLineEdit* typed = field == 0 ? shown->controls().widthField : shown->controls().heightField;
        typed->setText(text);
        // Emitted by hand to stand for the user leaving the field, which is what triggers the size
        // to be applied.
        emit typed->editingFinished();
        COMPARE_RECT(*work->photos[0].frame, frame);
        const bool changed = frame != QRectF(10, 20, 60, 40);
        // A typed size adds one undo entry only when the frame really changes; refused text
        // records nothing.
        QCOMPARE(work->undoStack()->count(), changed ? 1 : 0);
        // Either way the field shows the photo's real size.
        QCOMPARE(typed->text(), QString::asprintf("%.1f", field == 0 ? frame.width() : frame.height()));
    }

    void layoutPresetChoosesTheGrid_data() {
        QTest::addColumn<bool>("oneGroup");
        QTest::newRow("one-photo-and-its-copies") << true;
        QTest::newRow("two-pictures") << false;
    }
    // Before the preset the work has equal sizes, fit index 1, crop to fill and a hand-set frame;
    // the preset must reset all of them in one undoable step.
    void layoutPresetChoosesTheGrid() {
        QFETCH(bool, oneGroup);
        Seams alerts;
        WorkWindow shown;
        Work* work = shown.work.get();
        const DocumentControls& controls = shown.controls();
        work->photos = samplePhotos(2);
        work->photos[0].frame = QRectF(1, 2, 30, 40);
        if (oneGroup)
            work->photos[1].copyGroup = work->photos[0].id;
        work->settings.equalSize = true;
        work->settings.aspect = 1;
        work->settings.cropToFill = true;
        work->refresh();

        work->layoutPreset(2);
        QVERIFY(!work->automaticLayout);
        QVERIFY(!controls.sameSize->isChecked());
        QCOMPARE(controls.fit->currentIndex(), 0);
        QCOMPARE(controls.commonFit->currentIndex(), 0);
        QCOMPARE(controls.count->currentText(), QStringLiteral("2"));
        QCOMPARE(work->perPage(), qint64(2));
        // The preset clears the hand-set frame so the photo takes its place from the new grid.
        QVERIFY(!work->photos[0].frame);
        QCOMPARE(work->undoStack()->text(0), QStringLiteral("Sayfa düzeni"));
        // A single picture fills the page with prints of it: here it already has two.
        QCOMPARE(controls.copiesField->text(), oneGroup ? QStringLiteral("2") : QStringLiteral("1"));
        // The photo count is unchanged, so filling the copy count does not add photos here.
        QCOMPARE(work->photos.size(), 2);
        QVERIFY(alerts.alerts.isEmpty());

        // Undoing to the start restores every setting the preset changed, including the frame it
        // cleared.
        work->undoStack()->setIndex(0);
        QVERIFY(work->automaticLayout);
        QVERIFY(controls.sameSize->isChecked());
        QCOMPARE(controls.count->currentText(), QStringLiteral("4"));
        QCOMPARE(work->photos[0].frame, std::optional(QRectF(1, 2, 30, 40)));
    }

    // A busy work ignores a preset: the count stays at the grid's 4 and no undo entry is made.
    void layoutPresetRefusedWhileBusy() {
        auto shown = shownGridWindow(1);
        Work* work = shown->work.get();
        work->busy = true;
        work->layoutPreset(2);
        QCOMPARE(shown->controls().count->currentText(), QStringLiteral("4"));
        QCOMPARE(shown->controls().copiesField->text(), QStringLiteral("1"));
        QCOMPARE(work->undoStack()->count(), 0);
    }

    // A refused print count shows the photo's own count again.
    void refusedCopiesShowTheCountAgain_data() {
        QTest::addColumn<int>("members"); // of the selected photo's copy group
        QTest::addColumn<int>("others");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("field");
        // Each row is refused with one alert; the field then shows the group's own size, which is
        // the number of its members.
        QTest::newRow("zero") << 2 << 0 << "0"
                              << "2";
        QTest::newRow("101") << 1 << 0 << "101"
                             << "1";
        QTest::newRow("not-a-number") << 1 << 0 << "iki"
                                      << "1";
        // With 97 other photos, raising one photo to 4 prints is refused, so the limit depends on
        // the whole work and not only on the typed number.
        QTest::newRow("work-of-98") << 1 << 97 << "4"
                                    << "1";
    }
    void refusedCopiesShowTheCountAgain() {
        QFETCH(int, members);
        QFETCH(int, others);
        QFETCH(QString, wanted);
        QFETCH(QString, field);
        Seams alerts;
        auto shown = shownGridWindow(members + others);
        Work* work = shown->work.get();
        for (int i = 1; i < members; ++i)
            work->photos[i].copyGroup = work->photos[0].id;
        work->refresh();
        // The field is filled first so the last check proves that applyCopies wrote the old count
        // back into it.
        shown->controls().copiesField->setText(wanted);
        work->applyCopies(wanted);
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(shown->controls().copiesField->text(), field);
    }

    // On A5 with margin 30 and gap 20 a 36-per-page preset is refused with one alert, and neither
    // the count nor the copies field takes the refused values.
    void refusedLayoutMakesNoPrints() {
        Seams alerts;
        auto shown = shownGridWindow(1);
        Work* work = shown->work.get();
        work->settings.paper = QStringLiteral("A5");
        work->settings.count = 1;
        work->settings.margin = 30;
        work->settings.gap = 20;
        work->refresh();
        work->layoutPreset(36);
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(shown->controls().count->currentText(), QStringLiteral("1"));
        QCOMPARE(shown->controls().copiesField->text(), QStringLiteral("1"));
    }

    // The page shown is the selection's, so the arrow keys move a photo that is on screen.
    void layoutModeCommandsShowTheSelectionsPage_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<qint64>("page");
        // Photo 38 is on page 38 / 36 = 1 with 36 per page, and on page 38 / 4 = 9 with the grid's
        // four; pages count from 0.
        QTest::newRow("automatic-layout") << true << qint64(1); // 36 per page
        QTest::newRow("arrange") << false << qint64(9);         // the grid's 4 per page
    }
    void layoutModeCommandsShowTheSelectionsPage() {
        QFETCH(bool, automatic);
        QFETCH(qint64, page);
        auto shown = shownGridWindow(40, 38);
        Work* work = shown->work.get();
        automatic ? work->useAutomaticLayout() : work->autoArrange();
        QCOMPARE(work->selectedPhoto, qint64(38));
        QCOMPARE(work->page, page);
        // The label counts pages from 1, so page index 9 shows as 10.
        QCOMPARE(shown->controls().pageLabel->text(),
                 QString::number(page + 1) + QStringLiteral(" / ") + QString::number(work->pageCount()));
    }

    // The box sets an override on the selected photo only; unchecking it removes the override, and
    // undo brings back both the value and the box's tick.
    void selectedCropFollowsTheBox() {
        auto shown = shownGridWindow(2, 1);
        Work* work = shown->work.get();
        QCheckBox* box = shown->controls().fitSelectedEntirely;
        box->setChecked(true);
        work->setSelectedFitsEntirely(box->isChecked());
        QCOMPARE(work->photos[1].fitEntireImage, std::optional(true));
        QVERIFY(!work->photos[0].fitEntireImage);
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Seçili fotoğrafın sığdırması"));

        box->setChecked(false);
        work->setSelectedFitsEntirely(box->isChecked());
        QVERIFY(!work->photos[1].fitEntireImage); // absent, not false

        work->undoEdit();
        QCOMPARE(work->photos[1].fitEntireImage, std::optional(true));
        QVERIFY(box->isChecked());
    }

    // Six photos at four per page put photo 5 on page 1, shown as "2 / 2", and its row is selected
    // in the table.
    void selectingShowsThePhotoAndItsRow() {
        auto shown = shownGridWindow(6, 0);
        Work* work = shown->work.get();
        QListView* table = shown->controls().table;
        work->selectPhoto(5);
        QCOMPARE(work->selectedPhoto, qint64(5));
        QCOMPARE(work->page, qint64(1));
        QCOMPARE(shown->controls().pageLabel->text(), QStringLiteral("2 / 2"));
        QCOMPARE(table->selectionModel()->selectedRows(), QModelIndexList{table->model()->index(5, 0)});
        // The table's notice of the row selected for the work was not taken as a choice; the
        // user's next one is.
        table->selectionModel()->setCurrentIndex(table->model()->index(3, 0), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(work->selectedPhoto, qint64(3));
        work->selectPhoto(5);
        QCOMPARE(work->undoStack()->count(), 0);

        // An index past the end, a negative index, and any choice while busy all leave photo 5
        // selected.
        work->selectPhoto(6);
        work->selectPhoto(-1);
        work->busy = true;
        work->selectPhoto(2);
        QCOMPARE(work->selectedPhoto, qint64(5));
    }

    // Only plain ASCII digits with an optional sign count; every other title falls back to the
    // margin default of 8.
    void integerTitlesAreStrict_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("margin");
        QTest::newRow("digits") << "12" << qint64(12);
        QTest::newRow("plus-sign") << "+12" << qint64(12);
        QTest::newRow("minus-zero") << "-0" << qint64(0);
        QTest::newRow("exponent") << "1e1" << qint64(8);
        QTest::newRow("decimal-point") << "12.0" << qint64(8);
        QTest::newRow("leading-space") << " 12" << qint64(8);
        QTest::newRow("arabic-indic-digit") << QStringLiteral("١٢") << qint64(8);
        // Too large for qint64, so toLongLong fails and the fallback is used.
        QTest::newRow("overflow") << "99999999999999999999" << qint64(8);
        QTest::newRow("empty") << "" << qint64(8);
    }
    void integerTitlesAreStrict() {
        QFETCH(QString, title);
        WorkWindow shown;
        QComboBox* margin = shown.controls().margin;
        margin->addItem(title);
        margin->setCurrentIndex(margin->count() - 1);
        // Emitted by hand because activated is the signal that stands for a user's choice.
        emit margin->activated(margin->count() - 1);
        // Both readers of the settings must parse the title the same way, since each is checked
        // against the row's margin.
        QTEST(shown.work->currentSettings().margin, "margin");
        QTEST(shown.work->currentSettingsForCapacity().margin, "margin");
    }

    // Applying the same settings twice must add the missing margin item only once, at the end of
    // the list, and select it.
    void applySettingsAddsMissingItemsOnce() {
        WorkWindow shown;
        Work* work = shown.work.get();
        QComboBox* margin = shown.controls().margin;
        // The spies prove that values written by the program raise no change signals, so they are
        // not taken as user edits.
        QSignalSpy marginChanges(margin, &QComboBox::currentIndexChanged);
        QSignalSpy sameSizeChanges(shown.controls().sameSize, &QCheckBox::toggled);
        PageSettings settings;
        settings.margin = 12;
        settings.gap = 7;
        settings.equalSize = true;
        const int marginItems = margin->count();
        for (int round = 0; round < 2; ++round) {
            work->applySettings(settings);
            work->refresh();
            QCOMPARE(margin->count(), marginItems + 1);
            QCOMPARE(margin->itemText(marginItems), QStringLiteral("12"));
            QCOMPARE(margin->currentText(), QStringLiteral("12"));
            QCOMPARE(shown.controls().gap->currentText(), QStringLiteral("7"));
        }
        // Settings written by the program are not the user's choice: no control reports them.
        QCOMPARE(marginChanges.count(), 0);
        QCOMPARE(sameSizeChanges.count(), 0);
        // An absent automatic-layout flag reads as off.
        QCOMPARE(work->automaticLayout, false);
    }
};

// Builds the application object and runs each private slot, with its data rows, in declaration
// order.
QTEST_MAIN(WorkControlsTest)
#include "tst_workcontrols.moc"
