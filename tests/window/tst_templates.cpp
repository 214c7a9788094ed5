/*
 * Drives the ready-made layout buttons of a work window and checks what each one leaves behind:
 * the undo entry, the page controls, the number of photos per page and the grid of boxes on the
 * first page. TemplateWork builds a window around a hand-filled list of photos with automatic
 * layout off, and gridOfFirstPage reads the resulting boxes back from the first page. Tag 7 opens
 * a dialog with an accessory panel. Its answers come from a Seams callback, so the tests can pick
 * a size and total, or cancel, without user input.
 */
#include "../editor/imagefixture.h"
#include "seams.h"
#include "workwindow.h"

#include "look/buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QUndoStack>
#include <cmath>

namespace {

// A shown grid work of `photos` photos on the given sheet in its window.
struct TemplateWork {
    // Declared first on purpose: work and controls below are initialised from it in declaration
    // order, so moving this member after them would read an unconstructed window.
    WorkWindow shown;
    Work* work = shown.work.get();
    const DocumentControls& controls = shown.controls();

    explicit TemplateWork(QList<Photo> photos, const QString& paper = QStringLiteral("A4"),
                          bool landscape = false) {
        // Every test starts from manual layout, and readyTemplate later checks that it is still
        // off after a template is applied.
        work->automaticLayout = false;
        work->photos = std::move(photos);
        work->selectedPhoto = 0;
        work->settings.paper = paper;
        work->settings.horizontal = landscape;
        work->refresh();
    }
    // Clicks the ready button at index tag. QList::at asserts in debug builds if tag is out of
    // range, so each tag a test uses must have a button.
    void choose(int tag) { controls.readyButtons.at(tag)->click(); }
};

// Columns (boxes in the top row) and rows of the boxes on the first page.
QSize gridOfFirstPage(Work& work) {
    const QList<QRectF> cells = work.pageCells(0);
    // Distinct y values count the rows, which relies on the cells of one row having exactly equal
    // y.
    QSet<double> ys;
    for (const QRectF& cell : cells)
        ys.insert(cell.y());
    // Columns are counted only in the first cell's row, so a shorter last row does not lower them.
    // For example, eight cells laid out 3, 3 and 2 give three top cells and three distinct y
    // values, so QSize(3, 3).
    const auto top = std::count_if(cells.begin(), cells.end(),
                                   [&](const QRectF& cell) { return cell.y() == cells.first().y(); });
    return QSize(int(top), int(ys.size()));
}

double centimetres(const QLineEdit* field) {
    return field->text().toDouble();
}

} // namespace

class TemplatesTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    // Width and height are compared as the exact text of the common size fields, in centimetres;
    // full-page on portrait A4 expects 20 × 28.7, which is 21 × 29.7 less 1 cm each way.
    // landscapeAfter is the orientation box after the template, which can differ from the starting
    // one, as in a5-covers.
    void readyTemplate_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("tag");
        QTest::addColumn<qint64>("perPage");
        QTest::addColumn<QSize>("grid"); // columns × rows
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<bool>("landscapeAfter");

        QTest::newRow("full-page") << "A4" << false << 0 << qint64(1) << QSize(1, 1) << "20"
                                   << "28.7" << false;
        QTest::newRow("two-equal") << "A4" << false << 1 << qint64(2) << QSize(1, 2) << "20"
                                   << "14.2" << false;
        QTest::newRow("four-equal") << "A4" << false << 2 << qint64(4) << QSize(2, 2) << "9.85"
                                    << "14.2" << false;
        QTest::newRow("wallet") << "A4" << false << 3 << qint64(9) << QSize(3, 3) << "6.35"
                                << "8.89" << false;
        QTest::newRow("9x13") << "A4" << false << 4 << qint64(4) << QSize(2, 2) << "9"
                              << "13" << false;
        QTest::newRow("10x14") << "A4" << false << 5 << qint64(2) << QSize(1, 2) << "10"
                               << "14" << false;
        QTest::newRow("10x15") << "A4" << false << 6 << qint64(1) << QSize(1, 1) << "10"
                               << "15" << false;
        QTest::newRow("a5-covers") << "A5" << false << 8 << qint64(2) << QSize(2, 1) << "14.8"
                                   << "21" << true;
        QTest::newRow("identity-card") << "A3" << true << 9 << qint64(8) << QSize(2, 4) << "8.56"
                                       << "5.4" << false;
        QTest::newRow("full-page-landscape") << "A4" << true << 0 << qint64(1) << QSize(1, 1) << "28.7"
                                             << "20" << true;
        QTest::newRow("wallet-from-a3-landscape") << "A3" << true << 3 << qint64(9) << QSize(3, 3) << "6.35"
                                                  << "8.89" << false;
        QTest::newRow("10x15-keeps-a3") << "A3" << true << 6 << qint64(4) << QSize(2, 2) << "10"
                                        << "15" << false;
    }
    void readyTemplate() {
        QFETCH(QString, paper);
        QFETCH(bool, landscape);
        QFETCH(int, tag);
        QFETCH(qint64, perPage);
        QFETCH(QSize, grid);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(bool, landscapeAfter);
        // Twelve photos, so that even the nine-per-page templates can fill a first page.
        TemplateWork bench(samplePhotos(12), paper, landscape);
        Work& work = *bench.work;
        const DocumentControls& controls = bench.controls;
        Seams alerts;

        bench.choose(tag);

        QVERIFY(alerts.alerts.isEmpty());
        // The template's change must be the latest undo entry, under the label checked here.
        QCOMPARE(work.undoStack()->undoText(), QStringLiteral("Sayfa düzeni"));
        QCOMPARE(controlSettings(bench.shown), work.currentSettings()); // applied and shown
        QVERIFY(!work.automaticLayout);
        QVERIFY(controls.sameSize->isChecked());
        QCOMPARE(controls.commonFit->currentIndex(), 0);
        QCOMPARE(controls.landscape->isChecked(), landscapeAfter);
        QCOMPARE(controls.commonWidth->text(), width);
        QCOMPARE(controls.commonHeight->text(), height);
        QCOMPARE(work.perPage(), perPage);
        QCOMPARE(gridOfFirstPage(work), grid);
        // Exactly the clicked button is marked chosen; every other ready button must report false.
        for (const ActionButton* button : std::as_const(controls.readyButtons))
            QCOMPARE(button->chosen(), button == controls.readyButtons.at(tag));
    }

    // Starts from full-page on landscape A4, whose 28.7 cm width cannot fit across a 21 cm
    // portrait sheet. The orientation click must therefore be refused with a single alert, leaving
    // the width, the checkbox and the chosen template untouched.
    void fullPageLandscapeCannotTurnPortrait() {
        TemplateWork bench(samplePhotos(2), QStringLiteral("A4"), true);
        const DocumentControls& controls = bench.controls;
        bench.choose(0);
        Seams alerts;
        controls.landscape->click();
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().informativeText,
                 QStringLiteral("Bu ölçü kâğıda sığmıyor. Ölçüyü veya kenar payını küçültün."));
        QVERIFY(controls.landscape->isChecked());
        QCOMPARE(controls.commonWidth->text(), QStringLiteral("28.7"));
        QVERIFY(controls.readyButtons.at(0)->chosen());
    }

    // Choosing tag 9, then 0, then 9 again must add the extra margin entry only once, appended
    // after the existing items at index margins, and must leave the gap list's length unchanged.
    // The final tag 9 also selects margin 12 and gap 8.
    void identityCardAddsItsMarginOnce() {
        TemplateWork bench(samplePhotos(2));
        const DocumentControls& controls = bench.controls;
        const int margins = controls.margin->count();
        const int gaps = controls.gap->count();
        for (const int tag : {9, 0, 9}) {
            bench.choose(tag);
            QCOMPARE(controls.margin->count(), margins + 1);
            QCOMPARE(controls.gap->count(), gaps);
        }
        QCOMPARE(controls.margin->itemText(margins), QStringLiteral("12"));
        QCOMPARE(controls.margin->currentText(), QStringLiteral("12"));
        QCOMPARE(controls.gap->currentText(), QStringLiteral("8"));
    }

    // The divide rows fit a 20 × 28.7 cm area split with a 0.2 cm gap: two columns give (20 −
    // 0.2)/2 = 9.9 and three give (20 − 0.4)/3 = 196/30, while two, three and four rows give
    // 14.25, 283/30 and 7.025. perPage counts cells, while total is how many photos share the
    // first photo's group, so 35x45 shows 30 cells for a total of 6.
    void portraitDialog_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("total");
        QTest::addColumn<qint64>("perPage");
        QTest::addColumn<QSize>("grid");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");

        QTest::newRow("divide-4") << 0 << "4" << qint64(4) << QSize(2, 2) << 9.9 << 14.25;
        QTest::newRow("divide-6") << 0 << "6" << qint64(6) << QSize(2, 3) << 9.9 << 283.0 / 30;
        QTest::newRow("divide-8") << 0 << "8" << qint64(8) << QSize(3, 3) << 196.0 / 30 << 283.0 / 30;
        QTest::newRow("divide-12") << 0 << "12" << qint64(12) << QSize(3, 4) << 196.0 / 30 << 7.025;
        QTest::newRow("35x45") << 1 << "6" << qint64(30) << QSize(5, 6) << 3.5 << 4.5;
        QTest::newRow("5x6") << 2 << "12" << qint64(12) << QSize(3, 4) << 5.0 << 6.0;
    }
    void portraitDialog() {
        QFETCH(int, size);
        QFETCH(QString, total);
        QFETCH(qint64, perPage);
        QFETCH(QSize, grid);
        QFETCH(double, width);
        QFETCH(double, height);
        // The 39 samples plus the prepended import make 40 photos. Prepending puts the import at
        // index 0, which is where selectedPhoto already points.
        TemplateWork bench(samplePhotos(39));
        Work& work = *bench.work;
        const DocumentControls& controls = bench.controls;
        work.photos.prepend(importedPhoto(work));
        work.refresh();
        QList<dialogs::Alert> asked;
        // Fills the accessory's size and total pickers, found by object name, and returns 0, the
        // first button. An alert without both pickers returns -1, and the accessory check below
        // then fails.
        Seams seams(Seams::Answers{[&](const dialogs::Alert& alert) {
            asked.append(alert);
            auto* sizes =
                alert.accessory ? alert.accessory->findChild<QComboBox*>(QStringLiteral("size")) : nullptr;
            auto* totals =
                alert.accessory ? alert.accessory->findChild<QComboBox*>(QStringLiteral("total")) : nullptr;
            if (!sizes || !totals)
                return -1;
            sizes->setCurrentIndex(size);
            totals->setCurrentText(total);
            return 0;
        }});

        bench.choose(7);

        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().accessory);
        // Accepting the dialog records two undo entries in order: the layout change first, then
        // the print-count entry.
        QCOMPARE(work.undoStack()->count(), 2);
        QCOMPARE(work.undoStack()->text(0), QStringLiteral("Sayfa düzeni"));
        QCOMPARE(work.undoStack()->text(1), QStringLiteral("Baskı adedi"));
        QCOMPARE(controls.commonFit->currentIndex(), 1);
        QCOMPARE(controls.margin->currentText(), QStringLiteral("5"));
        QCOMPARE(controls.gap->currentText(), QStringLiteral("2"));
        QVERIFY(std::abs(centimetres(controls.commonWidth) - width) < 1e-9);
        QVERIFY(std::abs(centimetres(controls.commonHeight) - height) < 1e-9);
        QCOMPARE(work.perPage(), perPage);
        QCOMPARE(gridOfFirstPage(work), grid);
        QCOMPARE(work.selectedPhoto, 0);
        // The number of photos sharing the first photo's group key must equal the chosen total,
        // which can differ from perPage.
        const QUuid group = work.photos.first().groupKey();
        QCOMPARE(std::count_if(work.photos.begin(), work.photos.end(),
                               [&](const Photo& photo) { return photo.groupKey() == group; }),
                 total.toLongLong());
    }

    // Answers 1, the cancel button, and records every picker's items. The second choose runs with
    // no selection and must get a plain notice instead of the dialog.
    void portraitDialogAsks() {
        TemplateWork bench(samplePhotos(3));
        Work& work = *bench.work;
        const PageSettings before = work.currentSettings();
        QList<dialogs::Alert> asked;
        QStringList sizes;
        QStringList totals;
        QString totalShown;
        Seams seams(Seams::Answers{[&](const dialogs::Alert& alert) {
            asked.append(alert);
            if (!alert.accessory)
                return 0;
            // Any picker not named size is treated as the total list, and its current text records
            // the default total offered.
            for (QComboBox* popup : alert.accessory->findChildren<QComboBox*>()) {
                QStringList& items = popup->objectName() == QLatin1String("size") ? sizes : totals;
                for (int i = 0; i < popup->count(); ++i)
                    items.append(popup->itemText(i));
                if (&items == &totals)
                    totalShown = popup->currentText();
            }
            return 1; // "İptal"
        }});

        bench.choose(7);
        work.selectedPhoto = -1;
        bench.choose(7);

        QCOMPARE(asked.size(), 2);
        const dialogs::Alert& dialog = asked.first();
        QCOMPARE(dialog.message, QStringLiteral("Vesikalık baskı hazırla"));
        QCOMPARE(dialog.informativeText,
                 QStringLiteral("Ölçüyü başvuruyu isteyen kurumdan doğrulayın. Yüz ve "
                                "biyometrik uygunluk otomatik düzeltilmez."));
        QCOMPARE(dialog.buttons,
                 QStringList({QStringLiteral("Baskı düzenini hazırla"), QStringLiteral("İptal")}));
        QCOMPARE(sizes, QStringList({QStringLiteral("Sayfayı eşit böl"), QStringLiteral("3,5 × 4,5 cm"),
                                     QStringLiteral("5 × 6 cm")}));
        QCOMPARE(totals, QStringList({"4", "6", "8", "12"}));
        QCOMPARE(totalShown, QStringLiteral("6"));
        // Cancelled: nothing changed.
        QCOMPARE(work.currentSettings(), before);
        QCOMPARE(work.photos.size(), 3);
        QCOMPARE(work.undoStack()->count(), 0);
        // Without a selection the dialog is not offered.
        QVERIFY(!asked.last().accessory);
        QCOMPARE(asked.last().informativeText,
                 QStringLiteral("Önce vesikalık hazırlayacağınız fotoğrafı ekleyip seçin."));
    }
};

QTEST_MAIN(TemplatesTest)
#include "tst_templates.moc"
