#include "shownwork.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

namespace {

// A shown grid work whose equal-size panel is built and wired.
struct EqualWork {
    std::unique_ptr<Controller> work = shownGridWork(6);
    std::unique_ptr<QWidget> panel{work->makeEqualControls()};
};

} // namespace

class EqualSizeTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    void equalToggled_data() {
        QTest::addColumn<bool>("on"); // the box before the click
        QTest::addColumn<QString>("margin");
        QTest::addColumn<QString>("gap");
        QTest::addColumn<QString>("marginAfter");
        QTest::addColumn<QString>("gapAfter");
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
        Controller& work = *bench.work;
        work.sameSize->setChecked(on);
        work.margin->setCurrentText(margin);
        work.gap->setCurrentText(gap);
        work.automaticLayout = true;
        work.refresh();

        work.sameSize->click();

        QCOMPARE(work.sameSize->isChecked(), !on);
        QVERIFY(!work.automaticLayout);
        QCOMPARE(work.margin->currentText(), marginAfter);
        QCOMPARE(work.gap->currentText(), gapAfter);
        QCOMPARE(work.lastSettings.equalSize, std::optional(!on));
        QCOMPARE(work.editorUndo->undoText(), QStringLiteral("Sayfa düzeni"));
    }

    void equalToggledWhileBusy() {
        EqualWork bench;
        Controller& work = *bench.work;
        work.busy = true;
        work.sameSize->click();
        QVERIFY(!work.sameSize->isChecked());
        QCOMPARE(work.margin->currentText(), QStringLiteral("8"));
        QCOMPARE(work.editorUndo->count(), 0);
        work.busy = false;
        work.refresh(); // the end of the busy spell must not pick up the click
        QCOMPARE(work.lastSettings.equalSize, std::optional(false));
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
        Controller& work = *bench.work;
        work.sameSize->setChecked(true);
        work.margin->setCurrentText(QStringLiteral("5"));
        work.refresh();
        const PageSettings applied = work.lastSettings;
        work.setBusy(true);

        if (control.startsWith(QLatin1String("width")) || control == QLatin1String("height")) {
            QLineEdit* field = control == QLatin1String("height") ? work.commonHeight : work.commonWidth;
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("100"));
            if (control == QLatin1String("width-unfinished"))
                work.refresh(); // a photo arrives while the field still holds the typing
            else
                QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(field->text(),
                     control == QLatin1String("height") ? QStringLiteral("14") : QStringLiteral("10"));
        } else if (control == QLatin1String("fit")) {
            work.commonFit->setCurrentIndex(1);
            emit work.commonFit->activated(1);
            QCOMPARE(work.commonFit->currentIndex(), 0);
        } else {
            work.equalPreset->setCurrentIndex(2);
            emit work.equalPreset->activated(2);
            QCOMPARE(work.equalPreset->currentIndex(), 0);
        }
        QCOMPARE(work.equalHint->text(),
                 QStringLiteral("Her kutu 10 × 14 cm. Sayfada 2 adet; fazlası sonraki sayfaya geçer."));

        work.setBusy(false);
        work.refresh();
        QCOMPARE(work.lastSettings, applied);
        QCOMPARE(work.editorUndo->count(), 0);
    }

    void photoFitChanged_data() {
        QTest::addColumn<bool>("equal");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("automaticAfter");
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
        Controller& work = *bench.work;
        work.sameSize->setChecked(equal);
        work.automaticLayout = automatic;
        work.commonFit->setCurrentIndex(1 - choice);
        work.refresh();

        work.commonFit->setCurrentIndex(choice);
        emit work.commonFit->activated(choice);

        QCOMPARE(work.automaticLayout, automaticAfter);
        QCOMPARE(work.lastSettings.cropToFill, std::optional(choice == 1));
        QCOMPARE(work.editorUndo->count(), 1);
    }

    void equalPresetChanged_data() {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("hint");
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
        Controller& work = *bench.work;
        work.sameSize->setChecked(true);
        work.margin->setCurrentText(QStringLiteral("5"));
        work.count->setCurrentText(QStringLiteral("36"));
        work.commonWidth->setText(QStringLiteral("12"));
        work.commonHeight->setText(QStringLiteral("7"));
        work.refresh();

        work.equalPreset->setCurrentIndex(preset);
        emit work.equalPreset->activated(preset);

        QCOMPARE(work.commonWidth->text(), width);
        QCOMPARE(work.commonHeight->text(), height);
        QCOMPARE(work.equalHint->text(), hint);
        QCOMPARE(work.editorUndo->count(), preset == 4 ? 0 : 1);
    }

    // Every two-decimal size from 0.50 to 42.00 cm reads back as typed once the settings are
    // shown again from the millimetres they hold.
    void typedSizesReadBackAsTyped() {
        auto work = openWork();
        QStringList wrong;
        for (int cents = 50; cents <= 4200; ++cents) {
            QString typed =
                QString::number(cents / 100) + u'.' + QString::number(cents % 100).rightJustified(2, u'0');
            while (typed.endsWith(u'0'))
                typed.chop(1);
            if (typed.endsWith(u'.'))
                typed.chop(1);
            work->commonWidth->setText(typed);
            work->applySettings(work->currentSettings());
            if (work->commonWidth->text() != typed)
                wrong.append(typed + QStringLiteral(" → ") + work->commonWidth->text());
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(wrong.size()) +
                                             QStringLiteral(" sizes, first ") + wrong.value(0)));
    }

    void undoneAndRefusedSizesShowAsTyped() {
        AlertRecorder alerts;
        EqualWork bench;
        Controller& work = *bench.work;
        work.sameSize->setChecked(true);
        work.refresh();
        const auto type = [&](const QString& text) {
            work.commonWidth->selectAll();
            QTest::keyClicks(work.commonWidth, text);
            QTest::keyClick(work.commonWidth, Qt::Key_Return);
        };
        const QString hint =
            QStringLiteral("Her kutu 3.33 × 14 cm. Sayfada 4 adet; fazlası sonraki sayfaya geçer.");
        type(QStringLiteral("3.33"));
        type(QStringLiteral("5"));
        work.undoEdit();
        QCOMPARE(work.commonWidth->text(), QStringLiteral("3.33"));
        QCOMPARE(work.equalHint->text(), hint);
        type(QStringLiteral("43")); // beyond the largest box
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(work.commonWidth->text(), QStringLiteral("3.33"));
        QCOMPARE(work.equalHint->text(), hint);
    }

    void typedSizeAppliesOnlyWhenChanged() {
        EqualWork bench;
        Controller& work = *bench.work;
        work.sameSize->setChecked(true);
        work.refresh();
        work.commonWidth->selectAll();
        QTest::keyClicks(work.commonWidth, QStringLiteral("9"));
        QTest::keyClick(work.commonWidth, Qt::Key_Return);
        QCOMPARE(work.lastSettings.photoWidth, std::optional(90.0));
        QCOMPARE(work.editorUndo->count(), 1);
        QTest::keyClick(work.commonWidth, Qt::Key_Return);
        QCOMPARE(work.editorUndo->count(), 1);
    }
};

QTEST_MAIN(EqualSizeTest)
#include "tst_equalsize.moc"
