/*
 * Drives the equal-size controls of a shown grid window as a person would, and checks what reaches
 * the work. Each test builds an EqualWork and sets the work's settings directly. It calls
 * refresh() so the controls show those settings, then types into the size fields, clicks buttons
 * or picks pop-up entries. Results are read back from the control texts, the work's settings, its
 * undo stack and the alerts gathered in a Seams object.
 */
#include "seams.h"
#include "workwindow.h"

#include "look/buttons.h"
#include "window/uilocale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

namespace {

// A shown grid work in its window, whose equal-size panel is built and wired.
struct EqualWork {
    // Members are set up in the order written, so the window must exist before work and controls
    // are bound to parts of it.
    std::unique_ptr<WorkWindow> shown = shownGridWindow(6);
    Work& work = *shown->work;
    const DocumentControls& controls = shown->controls();

    // Equal boxes on, as the window shows them.
    void equalSizeOn() {
        work.settings.equalSize = true;
        // The setting is followed by refresh() so the window shows it before a test touches any
        // control.
        work.refresh();
    }
};

// Types `text` over a field's text as a person does; Return applies it.
void typeOver(QLineEdit* field, const QString& text, bool apply) {
    // Selecting all first makes the typed text replace the old value instead of being inserted
    // into it. Without Return, the text is only left in the field and not applied.
    field->selectAll();
    QTest::keyClicks(field, text);
    if (apply)
        QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

class EqualSizeTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    void initTestCase() {
        qputenv("VELLUMO_LANG", "en");
        // Confirms the language variable took effect before any window is built, so the English
        // decimal point below is the expected one.
        QVERIFY(!UiLocale::isTurkish());
    }

    void equalToggled_data() {
        QTest::addColumn<bool>("on"); // the box before the click
        QTest::addColumn<QString>("margin");
        QTest::addColumn<QString>("gap");
        QTest::addColumn<QString>("marginAfter");
        QTest::addColumn<QString>("gapAfter");
        // In these rows, turning equal boxes on changes only the default spacing of 8 and 3, which
        // becomes 5 and 0. A margin or gap set by hand is kept, and turning equal boxes off keeps
        // both values.
        QTest::newRow("on-with-default-spacing") << false << "8"
                                                 << "3"
                                                 << "5"
                                                 << "0";
        QTest::newRow("on-with-own-margin") << false << "10"
                                            << "3"
                                            << "10"
                                            << "3";
        QTest::newRow("on-with-own-gap") << false << "8"
                                         << "5"
                                         << "8"
                                         << "5";
        QTest::newRow("off-with-default-spacing") << true << "8"
                                                  << "3"
                                                  << "8"
                                                  << "3";
    }
    void equalToggled() {
        QFETCH(bool, on);
        QFETCH(QString, margin);
        QFETCH(QString, gap);
        QFETCH(QString, marginAfter);
        QFETCH(QString, gapAfter);
        EqualWork bench;
        Work& work = bench.work;
        const DocumentControls& controls = bench.controls;
        work.settings.equalSize = on;
        work.settings.margin = margin.toLongLong();
        work.settings.gap = gap.toLongLong();
        // Automatic layout starts on so the test can show that the click turns it off.
        work.automaticLayout = true;
        work.refresh();

        controls.sameSize->click();

        QCOMPARE(controls.sameSize->isChecked(), !on);
        QVERIFY(!work.automaticLayout);
        QCOMPARE(controls.margin->currentText(), marginAfter);
        QCOMPARE(controls.gap->currentText(), gapAfter);
        QCOMPARE(work.settings.equalSize, std::optional(!on));
        // The toggle is recorded as a single undo step with this text.
        QCOMPARE(work.undoStack()->undoText(), QStringLiteral("Sayfa düzeni"));
    }

    void equalToggledWhileBusy() {
        EqualWork bench;
        Work& work = bench.work;
        const DocumentControls& controls = bench.controls;
        // Setting busy directly is enough for the click to be turned back: the box stays
        // unchecked, the margin is unchanged and there is no undo step.
        work.busy = true;
        controls.sameSize->click();
        QVERIFY(!controls.sameSize->isChecked());
        QCOMPARE(controls.margin->currentText(), QStringLiteral("8"));
        QCOMPARE(work.undoStack()->count(), 0);
        work.busy = false;
        work.refresh(); // the end of the busy spell must not pick up the click
        QCOMPARE(work.settings.equalSize, std::optional(false));
    }

    // Each equal-size control, used while the work is busy, goes back to the settings last
    // applied and leaves nothing for the next refresh to store.
    void busyWorkKeepsTheAppliedSettings_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("width-field") << "width";
        QTest::newRow("height-field") << "height";
        QTest::newRow("width-typed-without-return") << "width-unfinished";
        QTest::newRow("fit-pop-up") << "fit";
        QTest::newRow("preset-pop-up") << "preset";
    }
    void busyWorkKeepsTheAppliedSettings() {
        QFETCH(QString, control);
        EqualWork bench;
        Work& work = bench.work;
        const DocumentControls& controls = bench.controls;
        work.settings.equalSize = true;
        work.settings.margin = 5;
        work.refresh();
        // These are the settings to compare against once the busy spell ends.
        const PageSettings applied = work.currentSettings();
        work.setBusy(true);

        if (control.startsWith(QLatin1String("width")) || control == QLatin1String("height")) {
            QLineEdit* field = control == QLatin1String("height") ? controls.commonHeight : controls.commonWidth;
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("100"));
            // The unfinished case never presses Return, so a refresh alone must throw the typing
            // away.
            if (control == QLatin1String("width-unfinished"))
                work.refresh(); // a photo arrives while the field still holds the typing
            else
                QTest::keyClick(field, Qt::Key_Return);
            // The fields go back to the applied 10 × 14 cm, shown as 10 and 14.
            QCOMPARE(field->text(),
                     control == QLatin1String("height") ? QStringLiteral("14") : QStringLiteral("10"));
        } else if (control == QLatin1String("fit")) {
            controls.commonFit->setCurrentIndex(1);
            // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so
            // the test emits it to stand for the click.
            emit controls.commonFit->activated(1);
            // The pop-up snaps back to entry 0.
            QCOMPARE(controls.commonFit->currentIndex(), 0);
        } else {
            controls.equalPreset->setCurrentIndex(2);
            emit controls.equalPreset->activated(2);
            QCOMPARE(controls.equalPreset->currentIndex(), 0);
        }
        QCOMPARE(controls.equalHint->text(),
                 QStringLiteral("Her kutu 10 × 14 cm. Sayfada 2 adet; fazlası sonraki sayfaya geçer."));

        work.setBusy(false);
        work.refresh();
        QCOMPARE(work.currentSettings(), applied);
        QCOMPARE(work.undoStack()->count(), 0);
    }

    void photoFitChanged_data() {
        QTest::addColumn<bool>("equal");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("automaticAfter");
        // Without equal boxes, picking fill turns automatic layout off and picking whole turns it
        // on. With equal boxes, automatic layout stays off either way.
        QTest::newRow("fill-leaves-automatic") << false << true << 1 << false;
        QTest::newRow("whole-turns-automatic-on") << false << false << 0 << true;
        QTest::newRow("equal-fill-keeps-grid") << true << false << 1 << false;
        QTest::newRow("equal-whole-keeps-grid") << true << false << 0 << false;
    }
    void photoFitChanged() {
        QFETCH(bool, equal);
        QFETCH(bool, automatic);
        QFETCH(int, choice);
        QFETCH(bool, automaticAfter);
        EqualWork bench;
        Work& work = bench.work;
        const DocumentControls& controls = bench.controls;
        work.settings.equalSize = equal;
        work.automaticLayout = automatic;
        // This parses as (1 - choice) == 1, so crop-to-fill starts true for choice 0 and false for
        // choice 1. It is the opposite of the pick, so the pick is always a real change.
        work.settings.cropToFill = 1 - choice == 1;
        work.refresh();

        controls.commonFit->setCurrentIndex(choice);
        emit controls.commonFit->activated(choice);

        QCOMPARE(work.automaticLayout, automaticAfter);
        QCOMPARE(work.settings.cropToFill, std::optional(choice == 1));
        // Each pick makes exactly one undo step, whether or not automatic layout changed with it.
        QCOMPARE(work.undoStack()->count(), 1);
    }

    void equalPresetChanged_data() {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("hint");
        // The own-size entry shows this hint, because it keeps the 120 × 70 mm set below.
        const QString before =
            QStringLiteral("Her kutu 12 × 7 cm. Sayfada 3 adet; fazlası sonraki sayfaya geçer.");
        QTest::newRow("10x14") << 0 << "10"
                               << "14"
                               << "Her kutu 10 × 14 cm. Sayfada 2 adet; fazlası sonraki sayfaya geçer.";
        QTest::newRow("14x10") << 1 << "14"
                               << "10"
                               << "Her kutu 14 × 10 cm. Sayfada 2 adet; fazlası sonraki sayfaya geçer.";
        QTest::newRow("10x15") << 2 << "10"
                               << "15"
                               << "Her kutu 10 × 15 cm. Sayfada 1 adet; fazlası sonraki sayfaya geçer.";
        QTest::newRow("9x13") << 3 << "9"
                              << "13"
                              << "Her kutu 9 × 13 cm. Sayfada 4 adet; fazlası sonraki sayfaya geçer.";
        QTest::newRow("own-size") << 4 << "12"
                                  << "7" << before;
    }
    void equalPresetChanged() {
        QFETCH(int, preset);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, hint);
        EqualWork bench;
        Work& work = bench.work;
        const DocumentControls& controls = bench.controls;
        work.settings.equalSize = true;
        work.settings.margin = 5;
        // With count 36 and margin 5, boxes of 120 × 70 mm give the hint 12 × 7 cm and 3 per page.
        work.settings.count = 36;
        work.settings.photoWidth = 120.0;
        work.settings.photoHeight = 70.0;
        work.refresh();

        controls.equalPreset->setCurrentIndex(preset);
        emit controls.equalPreset->activated(preset);

        QCOMPARE(controls.commonWidth->text(), width);
        QCOMPARE(controls.commonHeight->text(), height);
        QCOMPARE(controls.equalHint->text(), hint);
        // Picking own size changes nothing, so it adds no undo step; each preset size adds one.
        QCOMPARE(work.undoStack()->count(), preset == 4 ? 0 : 1);
    }

    void undoneAndRefusedSizesShowAsTyped() {
        // alerts.alerts is read below to count the messages raised.
        Seams alerts;
        EqualWork bench;
        Work& work = bench.work;
        const DocumentControls& controls = bench.controls;
        bench.equalSizeOn();
        const auto type = [&](const QString& text) { typeOver(controls.commonWidth, text, true); };
        const QString hint =
            QStringLiteral("Her kutu 3.33 × 14 cm. Sayfada 4 adet; fazlası sonraki sayfaya geçer.");
        type(QStringLiteral("3.33"));
        type(QStringLiteral("5"));
        // Undoing the 5 brings back 3.33 exactly as typed, not rounded, both in the field and in
        // the hint.
        work.undoEdit();
        QCOMPARE(controls.commonWidth->text(), QStringLiteral("3.33"));
        QCOMPARE(controls.equalHint->text(), hint);
        // 43 cm is refused with one alert, and the field returns to the last taken value, 3.33.
        type(QStringLiteral("43")); // beyond the largest box
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(controls.commonWidth->text(), QStringLiteral("3.33"));
        QCOMPARE(controls.equalHint->text(), hint);
    }

    // A state put back shows its sizes as the work gives them, not as they were typed.
    void undoShowsTheSizesAsGiven() {
        EqualWork bench;
        Work& work = bench.work;
        const DocumentControls& controls = bench.controls;
        bench.equalSizeOn();
        typeOver(controls.commonWidth, QStringLiteral("10.0"), true);
        // A typed text that is taken stays as typed, with its trailing .0 included.
        QCOMPARE(controls.commonWidth->text(), QStringLiteral("10.0"));
        work.undoEdit();
        // After the undo, the work gives the width as 10 and the field shows that form.
        QCOMPARE(controls.commonWidth->text(), QStringLiteral("10"));
        QCOMPARE(controls.equalHint->text(), QStringLiteral("Her kutu 10 × 14 cm. Sayfada ") +
                                                 QString::number(work.perPage()) +
                                                 QStringLiteral(" adet; fazlası sonraki sayfaya geçer."));
    }

    void typedSizeAppliesOnlyWhenChanged() {
        EqualWork bench;
        Work& work = bench.work;
        const DocumentControls& controls = bench.controls;
        bench.equalSizeOn();
        typeOver(controls.commonWidth, QStringLiteral("9"), true);
        // The size is typed in centimetres and stored in millimetres, so 9 becomes 90.0.
        QCOMPARE(work.settings.photoWidth, std::optional(90.0));
        QCOMPARE(work.undoStack()->count(), 1);
        // Pressing Return again with the same text applies nothing new, so the stack still holds
        // one step.
        QTest::keyClick(controls.commonWidth, Qt::Key_Return);
        QCOMPARE(work.undoStack()->count(), 1);
    }

    // A click leaves the keyboard in the size field: what was typed there goes in first.
    void typedSizeGoesInBeforeAnotherChoice() {
        EqualWork bench;
        Work& work = bench.work;
        const DocumentControls& controls = bench.controls;
        bench.equalSizeOn();
        typeOver(controls.commonHeight, QStringLiteral("15"), false);
        // The click on landscape makes the pending 15 go in as well, and both land as a single
        // undo step.
        controls.landscape->click();
        QVERIFY(work.settings.horizontal);
        QCOMPARE(work.settings.photoHeight, std::optional(150.0));
        QCOMPARE(controls.commonHeight->text(), QStringLiteral("15"));
        QCOMPARE(work.undoStack()->count(), 1);
    }

    // Any other settings control takes the typed size in with its own change, as one step, and
    // one undo puts both back.
    void typedSizeAndAnotherChoiceAreOneStep_data() {
        QTest::addColumn<QString>("control");
        for (const char* control :
             {"count", "fit", "fill", "cut-marks", "per-page-button", "automatic", "equal-off"})
            QTest::newRow(control) << QString::fromLatin1(control);
    }
    void typedSizeAndAnotherChoiceAreOneStep() {
        QFETCH(QString, control);
        EqualWork bench;
        Work& work = bench.work;
        const DocumentControls& controls = bench.controls;
        bench.equalSizeOn();
        const PageSettings before = work.currentSettings();
        typeOver(controls.commonHeight, QStringLiteral("15"), false);
        // Picking from a pop-up needs both the index and the activated signal, as a real choice
        // gives.
        const auto choose = [](QComboBox* popUp, int index) {
            popUp->setCurrentIndex(index);
            emit popUp->activated(index);
        };
        if (control == QLatin1String("count"))
            choose(controls.count, 5);
        else if (control == QLatin1String("fit"))
            choose(controls.fit, 1);
        else if (control == QLatin1String("fill"))
            choose(controls.commonFit, 1);
        else if (control == QLatin1String("cut-marks"))
            controls.cutMarksBox->click();
        else if (control == QLatin1String("per-page-button"))
            controls.layoutButtons.at(4)->click();
        else if (control == QLatin1String("automatic"))
            controls.automaticLayoutButton->click();
        else
            controls.sameSize->click();
        QCOMPARE(work.settings.photoHeight, std::optional(150.0));
        QVERIFY(work.currentSettings() != before);
        QCOMPARE(work.undoStack()->count(), 1);
        work.undoEdit();
        QCOMPARE(work.currentSettings(), before);
        // After the undo, the height field shows the earlier 14 again, not the typed 15.
        QCOMPARE(controls.commonHeight->text(), QStringLiteral("14"));
    }

    // Lengths are typed with a decimal comma or point and, once taken, shown with this English
    // window's point; a text that is no number says so, and an empty field gives the range a size
    // must lie in.
    void typedLengths_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("millimetres"); // 0: refused
        QTest::addColumn<QString>("message");    // or, when taken, the field's text
        const QString noNumber = QStringLiteral("Fotoğraf ölçüsü için geçerli bir sayı yazın.");
        // Lengths are typed in centimetres: 4,8 or 4.8 gives 48.0 mm, and the field then shows it
        // with a point.
        QTest::newRow("comma") << "4,8" << 48.0 << "4.8";
        QTest::newRow("point") << "4.8" << 48.0 << "4.8";
        // Surrounding spaces are accepted and kept in the shown text.
        QTest::newRow("comma-with-spaces") << " 12,25 " << 122.5 << " 12.25 ";
        QTest::newRow("letters") << "abc" << 0.0 << noNumber;
        const QString range = QStringLiteral("Fotoğraf ölçüsü 0,5–42 cm arasında olmalı.");
        QTest::newRow("empty") << "" << 0.0 << range;
        QTest::newRow("spaces") << "  " << 0.0 << range;
        QTest::newRow("two-commas") << "4,8,1" << 0.0 << noNumber;
        QTest::newRow("comma-and-point") << "1.004,5" << 0.0 << noNumber;
        // 0,4 cm lies below the 0,5 cm lower bound, so it gets the range message.
        QTest::newRow("out-of-range") << "0,4" << 0.0 << range;
    }
    void typedLengths() {
        QFETCH(QString, typed);
        QFETCH(double, millimetres);
        QFETCH(QString, message);
        Seams alerts;
        EqualWork bench;
        Work& work = bench.work;
        const DocumentControls& controls = bench.controls;
        bench.equalSizeOn();
        controls.commonWidth->selectAll();
        // Clearing the field first matters for the empty row: typeOver with an empty text types
        // nothing, so without the Delete the old width would remain.
        QTest::keyClick(controls.commonWidth, Qt::Key_Delete);
        typeOver(controls.commonWidth, typed, true);
        if (millimetres > 0) {
            QCOMPARE(work.settings.photoWidth, std::optional(millimetres));
            QVERIFY(alerts.alerts.isEmpty());
            QCOMPARE(controls.commonWidth->text(), message);
            QCOMPARE(controls.equalHint->text(), QStringLiteral("Her kutu ") + message +
                                                     QStringLiteral(" × 14 cm. Sayfada ") +
                                                     QString::number(work.perPage()) +
                                                     QStringLiteral(" adet; fazlası sonraki sayfaya geçer."));
            return;
        }
        // A refused length leaves the width at 100 mm and the field at 10, with one alert carrying
        // the expected text and no undo step.
        QCOMPARE(work.settings.photoWidth, std::optional(100.0));
        QCOMPARE(controls.commonWidth->text(), QStringLiteral("10"));
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().informativeText, message);
        QCOMPARE(work.undoStack()->count(), 0);
    }
};

QTEST_MAIN(EqualSizeTest)
#include "tst_equalsize.moc"
