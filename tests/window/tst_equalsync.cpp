/*
 * Checks that the equal-size controls follow the work's page settings. readyMarks applies one
 * PageSettings row, refreshes, and expects exactly the ready-made size button whose tag matches
 * the row to be marked chosen, or none for -1. It then expects the automatic layout button to turn
 * chosen only after automaticLayout is set and the work refreshed again. equalHint follows the
 * hint text, the fit preview and the common fields through three states: equal size off, equal
 * size on, and busy. Each test builds its own WorkWindow and reads controls only after a refresh.
 */
#include "workwindow.h"

#include "editor/fitcomparison.h"
#include "look/buttons.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Equal size on A4 portrait with the given box in centimetres, margin 5, gap 3.
PageSettings boxes(double widthCm, double heightCm, qint64 count) {
    PageSettings settings;
    settings.count = count;
    settings.margin = 5;
    settings.gap = 3;
    settings.equalSize = true;
    // The settings hold millimetres, so a 14.2 cm box becomes 142.
    settings.photoWidth = widthCm * 10;
    settings.photoHeight = heightCm * 10;
    settings.cropToFill = false;
    // Left off so readyMarks can first see the automatic button unchosen, then switch it on
    // itself.
    settings.automaticLayout = false;
    return settings;
}

} // namespace

// Needed so PageSettings can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(PageSettings)

class EqualSyncTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    void readyMarks_data() {
        QTest::addColumn<PageSettings>("settings");
        QTest::addColumn<qint64>("chosen"); // -1: none
        QTest::newRow("full-page") << boxes(20, 28.7, 1) << qint64(0);
        QTest::newRow("two-equal") << boxes(20, 14.2, 2) << qint64(1);
        // Same box as two-equal but one per page matches no button, so the mark depends on the
        // count as well as the box.
        QTest::newRow("two-equal-box-at-one-per-page") << boxes(20, 14.2, 1) << qint64(-1);
        QTest::newRow("four-equal") << boxes(9.85, 14.2, 4) << qint64(2);
        QTest::newRow("wallet") << boxes(6.35, 8.89, 9) << qint64(3);
        QTest::newRow("10x14") << boxes(10, 14, 36) << qint64(5);
        QTest::newRow("10x15") << boxes(10, 15, 36) << qint64(6);
        PageSettings covers = PageSettings::a5NotebookCovers;
        QTest::newRow("covers") << covers << qint64(8);
        // Both margin and gap differ from the helper's defaults, so this row also checks that they
        // take part in the match.
        PageSettings card = boxes(8.56, 5.4, 8);
        card.margin = 12;
        card.gap = 8;
        QTest::newRow("identity-card") << card << qint64(9);
        PageSettings loose = boxes(10, 14, 36);
        loose.equalSize = false;
        // The 10 × 14 box with 36 photos matches a button when equal size is on, so this row shows
        // that turning equal size off clears every mark.
        QTest::newRow("equal-size-off") << loose << qint64(-1);
    }
    void readyMarks() {
        QFETCH(PageSettings, settings);
        QFETCH(qint64, chosen);
        WorkWindow shown;
        Work* work = shown.work.get();
        const ActionButton& automatic = *shown.controls().automaticLayoutButton;
        work->applySettings(settings);
        work->refresh();
        // Each button is compared, so a wrong button marked alongside the right one also fails.
        for (ActionButton* button : std::as_const(shown.controls().readyButtons))
            QCOMPARE(button->chosen(), button->property("tag").toLongLong() == chosen);
        QCOMPARE(automatic.chosen(), false);
        // The reference taken before applySettings still names the same button, so this reads the
        // refreshed state.
        work->automaticLayout = true;
        work->refresh();
        QCOMPARE(automatic.chosen(), true);
    }

    void equalHint() {
        WorkWindow shown;
        Work* work = shown.work.get();
        const DocumentControls& controls = shown.controls();
        work->refresh();
        QCOMPARE(controls.equalHint->text(), QStringLiteral("Eşit kutular için açın. Görseller esnetilmez."));
        QVERIFY(controls.fitPreview->isHidden());
        QVERIFY(!controls.commonWidth->isEnabled());

        // Turning equal size on shows the fit preview, enables the common width field and makes
        // the hint report the box and how many fit on a page.
        work->applySettings(boxes(10, 14, 36));
        work->refresh();
        QCOMPARE(controls.equalHint->text(),
                 QStringLiteral("Her kutu 10 × 14 cm. Sayfada 2 adet; fazlası sonraki sayfaya geçer."));
        QVERIFY(!controls.fitPreview->isHidden());
        QVERIFY(controls.commonWidth->isEnabled());

        // Busy is set on the field directly, so the refresh alone must carry it to the common
        // controls.
        work->busy = true;
        work->refresh();
        QVERIFY(!controls.commonWidth->isEnabled());
        QVERIFY(!controls.commonFit->isEnabled());
    }
};

QTEST_MAIN(EqualSyncTest)
#include "tst_equalsync.moc"
