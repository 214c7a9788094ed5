#include "testsupport.h"
#include "workfixture.h"

#include "core/cellgeometry.h"
#include "core/error.h"
#include "core/framegeometry.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

enum Mode { Automatic, Grid, Equal };

void setMode(Controller& work, int mode) {
    work.automaticLayout = mode == Automatic;
    work.sameSize->setChecked(mode == Equal);
}

QList<qint64> range(qint64 from, qint64 to) {
    QList<qint64> list;
    for (qint64 i = from; i < to; ++i)
        list.append(i);
    return list;
}

const QSizeF a4(210, 297);

} // namespace

Q_DECLARE_METATYPE(PageSettings)

class PipelineTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    void newWork() {
        auto work = openWork();
        QCOMPARE(work->selectedPhoto, qint64(-1));
        QCOMPARE(work->page, qint64(0));
        QVERIFY(work->photos.isEmpty());
        QCOMPARE(work->status->text(),
                 QStringLiteral("Chrome’da fotoğraf seçmek için Chrome bağlantısını bir kez "
                                "kurun. Bilgisayardaki fotoğrafları da ekleyebilirsiniz."));
        QCOMPARE(work->documentName, QStringLiteral("Adsız çalışma"));
        QCOMPARE(work->lastSettings, PageSettings());
        // Automatic layout is on while the grid pop-up shows 4: pages follow the photo count.
        QCOMPARE(work->count->currentText(), QStringLiteral("4"));
        work->photos = samplePhotos(7);
        QCOMPARE(work->perPage(), qint64(7));
        // Every work has its own undo stack and canvas.
        Controller other;
        QVERIFY(other.editorUndo != work->editorUndo);
        QVERIFY(other.preview != work->preview);
        QVERIFY(other.sessionID != work->sessionID);
    }

    void pages_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("perPageTitle");
        QTest::addColumn<QString>("boxWidth"); // common width in centimetres
        QTest::addColumn<int>("photoCount");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("perPage");
        QTest::addColumn<qint64>("pageCount");
        QTest::addColumn<QList<qint64>>("indices");
        QTest::addColumn<QList<QRectF>>("cells");

        const QString four = QStringLiteral("4");
        QTest::newRow("automatic-empty") << int(Automatic) << four << "10" << 0 << qint64(0) << qint64(1)
                                         << qint64(1) << QList<qint64>() << QList<QRectF>();
        QTest::newRow("automatic-40-second-page")
            << int(Automatic) << four << "10" << 40 << qint64(1) << qint64(36) << qint64(2) << range(36, 40)
            << naturalPhotoCells(a4, 8, 3, QList<QSizeF>(4, QSizeF(4000, 3000)));
        QTest::newRow("grid-4-three-photos")
            << int(Grid) << four << "10" << 3 << qint64(0) << qint64(4) << qint64(1) << range(0, 3)
            << QList<QRectF>{{8, 8, 95.5, 139}, {106.5, 8, 95.5, 139}, {57.25, 150, 95.5, 139}};
        QTest::newRow("grid-5-seven-photos-second-page")
            << int(Grid) << QStringLiteral("5") << "10" << 7 << qint64(1) << qint64(5) << qint64(2)
            << range(5, 7) << cells(a4, 8, 3, 5, 2);
        QTest::newRow("equal-9x13-second-page")
            << int(Equal) << four << "9" << 5 << qint64(1) << qint64(4) << qint64(2) << range(4, 5)
            << QList<QRectF>{{60, 83.5, 90, 130}};
        QTest::newRow("equal-none-fits") << int(Equal) << four << "42" << 3 << qint64(0) << qint64(1)
                                         << qint64(3) << range(0, 1) << QList<QRectF>();
    }
    void pages() {
        QFETCH(int, mode);
        QFETCH(QString, perPageTitle);
        QFETCH(QString, boxWidth);
        QFETCH(int, photoCount);
        QFETCH(qint64, page);
        auto work = openWork();
        setMode(*work, mode);
        work->count->setCurrentText(perPageTitle);
        work->commonWidth->setText(boxWidth);
        work->commonHeight->setText(QStringLiteral("13"));
        work->photos = samplePhotos(photoCount);

        QTEST(work->perPage(), "perPage");
        QTEST(work->pageCount(), "pageCount");
        QTEST(work->indicesForPage(page), "indices");
        QTEST(work->pageCells(page), "cells");
    }

    void autoFrame_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("commonFit");
        QTest::addColumn<qint64>("quarterTurns");
        QTest::addColumn<QRectF>("frame");

        const QRectF firstCell(8, 8, 95.5, 139);
        QTest::newRow("grid-fits-whole") << int(Grid) << 0 << qint64(0) << QRectF(8, 41.6875, 95.5, 71.625);
        QTest::newRow("grid-turned-fits-turned")
            << int(Grid) << 0 << qint64(1) << imageRect(QSizeF(3000, 4000), firstCell, false, 1);
        QTest::newRow("grid-fill-is-cell") << int(Grid) << 1 << qint64(0) << firstCell;
        QTest::newRow("equal-is-box") << int(Equal) << 0 << qint64(0) << QRectF(13.5, 17, 90, 130);
        QTest::newRow("automatic-is-cell") << int(Automatic) << 0 << qint64(0)
                                           << naturalPhotoCells(a4, 8, 3, QList<QSizeF>(4, {4000, 3000}))[0];
    }
    void autoFrame() {
        QFETCH(int, mode);
        QFETCH(int, commonFit);
        QFETCH(qint64, quarterTurns);
        auto work = openWork();
        setMode(*work, mode);
        work->commonFit->setCurrentIndex(commonFit);
        work->commonWidth->setText(QStringLiteral("9"));
        work->commonHeight->setText(QStringLiteral("13"));
        work->photos = samplePhotos(4);
        work->photos[0].quarterTurns = quarterTurns;
        QTEST(work->autoFrame(0), "frame");
        QTEST(work->photoFrame(0), "frame");
    }

    void framesFail_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("message");
        QTest::newRow("negative-index") << int(Grid) << qint64(-1) << QStringLiteral("Fotoğraf seçin.");
        QTest::newRow("past-the-end") << int(Automatic) << qint64(2) << QStringLiteral("Fotoğraf seçin.");
        QTest::newRow("no-box-fits") << int(Equal) << qint64(0) << QStringLiteral("Bu ölçü kâğıda sığmıyor.");
    }
    void framesFail() {
        QFETCH(int, mode);
        QFETCH(qint64, index);
        auto work = openWork();
        setMode(*work, mode);
        work->commonWidth->setText(QStringLiteral("42"));
        work->photos = samplePhotos(2);
        QTEST(errorOf([&] { work->autoFrame(index); }), "message");
        QTEST(errorOf([&] { work->photoFrame(index); }), "message");
    }

    void manualFrameWins() {
        auto work = openWork();
        work->photos = samplePhotos(2);
        work->photos[1].frame = QRectF(1, 2, 3, 4);
        QCOMPARE(work->photoFrame(1), QRectF(1, 2, 3, 4));
    }

    void drawingOrder_data() {
        QTest::addColumn<QList<qint64>>("layerOrders");
        QTest::addColumn<QList<qint64>>("order");
        QTest::newRow("equal-orders-keep-list-order")
            << QList<qint64>{0, 0, 0, 0} << QList<qint64>{0, 1, 2, 3};
        QTest::newRow("raised-goes-last") << QList<qint64>{5, 0, 0, 0} << QList<qint64>{1, 2, 3, 0};
        QTest::newRow("lowered-goes-first") << QList<qint64>{0, 0, -1, 0} << QList<qint64>{2, 0, 1, 3};
        QTest::newRow("ties-after-lower") << QList<qint64>{2, 1, 2, 1} << QList<qint64>{1, 3, 0, 2};
    }
    void drawingOrder() {
        QFETCH(QList<qint64>, layerOrders);
        auto work = openWork();
        setMode(*work, Grid);
        work->photos = samplePhotos(layerOrders.size() + 1); // the extra photo lies on page 1
        for (qsizetype i = 0; i < layerOrders.size(); ++i)
            work->photos[i].layerOrder = layerOrders[i];
        QTEST(work->pageIndices(), "order");
        QCOMPARE(work->indicesForPage(1), QList<qint64>{4});
    }

    void paperSize_data() {
        QTest::addColumn<int>("paperIndex");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("a4-portrait") << 0 << false << QSizeF(210, 297);
        QTest::newRow("a3-portrait") << 1 << false << QSizeF(297, 420);
        QTest::newRow("a5-landscape") << 2 << true << QSizeF(210, 148);
        QTest::newRow("nothing-selected") << -1 << true << QSizeF(297, 210);
    }
    void paperSize() {
        QFETCH(int, paperIndex);
        QFETCH(bool, landscape);
        auto work = openWork();
        work->paper->setCurrentIndex(paperIndex);
        work->landscape->setChecked(landscape);
        QTEST(work->paperSize(), "size");
    }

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
        QTest::newRow("overflow") << "99999999999999999999" << qint64(8);
        QTest::newRow("empty") << "" << qint64(8);
    }
    void integerTitlesAreStrict() {
        QFETCH(QString, title);
        auto work = openWork();
        work->margin->addItem(title);
        work->margin->setCurrentIndex(work->margin->count() - 1);
        QTEST(work->currentSettings().margin, "margin");
        QTEST(work->currentSettingsForCapacity().margin, "margin");
    }

    void currentSettingsDefaults() {
        auto work = openWork();
        for (QComboBox* popup : {work->paper, work->count, work->margin, work->gap, work->fit})
            popup->setCurrentIndex(-1);
        work->commonWidth->clear();
        const PageSettings settings = work->currentSettings();
        QCOMPARE(settings.paper, QStringLiteral("A4"));
        QCOMPARE(settings.count, qint64(4));
        QCOMPARE(settings.margin, qint64(8));
        QCOMPARE(settings.gap, qint64(3));
        QCOMPARE(settings.aspect, qint64(0));
        QCOMPARE(settings.photoWidth.value_or(-1), 0.0);
        QVERIFY(!settings.cutMarks);
        QCOMPARE(settings.automaticLayout, std::optional(true));
        QCOMPARE(errorOf([&] { settings.validate(); }),
                 QStringLiteral("Fotoğraf ölçüsü 0,5–42 cm arasında olmalı."));
    }

    void settingsRoundTrip_data() {
        QTest::addColumn<PageSettings>("settings");
        PageSettings plain;
        plain.equalSize = false;
        plain.photoWidth = 100;
        plain.photoHeight = 140;
        plain.cropToFill = false;
        plain.automaticLayout = true;
        QTest::newRow("plain") << plain;
        PageSettings covers = PageSettings::a5NotebookCovers;
        covers.automaticLayout = false;
        covers.cutMarks = true;
        QTest::newRow("covers-with-cut-marks") << covers;
        PageSettings large{QStringLiteral("A3"), 36, 30, 20, 1, true, true, 90.0, 130.0, true, false, {}};
        QTest::newRow("a3-landscape-filled-boxes") << large;
    }
    void settingsRoundTrip() {
        QFETCH(PageSettings, settings);
        auto work = openWork();
        work->applySettings(settings);
        QCOMPARE(work->currentSettings(), settings);
    }

    void applySettingsAddsMissingItemsOnce() {
        auto work = openWork();
        QSignalSpy marginChanges(work->margin, &QComboBox::currentIndexChanged);
        QSignalSpy sameSizeChanges(work->sameSize, &QCheckBox::toggled);
        PageSettings settings;
        settings.margin = 12;
        settings.gap = 7;
        settings.equalSize = true;
        const int marginItems = work->margin->count();
        for (int round = 0; round < 2; ++round) {
            work->applySettings(settings);
            QCOMPARE(work->margin->count(), marginItems + 1);
            QCOMPARE(work->margin->itemText(marginItems), QStringLiteral("12"));
            QCOMPARE(work->margin->currentText(), QStringLiteral("12"));
            QCOMPARE(work->gap->currentText(), QStringLiteral("7"));
        }
        // Settings written by the program are not the user's choice: no control reports them.
        QCOMPARE(marginChanges.count(), 0);
        QCOMPARE(sameSizeChanges.count(), 0);
        // An absent automatic-layout flag reads as off.
        QCOMPARE(work->automaticLayout, false);
    }

    void naturalLayoutIsCachedByItsInputs() {
        auto work = openWork();
        work->photos = samplePhotos(37);
        const QList<QRectF> marked{{1, 1, 1, 1}};
        // The second page's single photo has the same pixel size as a lone photo would.
        work->naturalLayoutCache =
            Controller::NaturalLayout{a4, 8, 3, QList<QSizeF>{QSizeF(4000, 3000)}, marked};
        QCOMPARE(work->pageCells(1), marked);

        work->gap->setCurrentText(QStringLiteral("5"));
        const QList<QRectF> fresh = work->pageCells(1);
        QCOMPARE(fresh, naturalPhotoCells(a4, 8, 5, {QSizeF(4000, 3000)}));
        QVERIFY(work->naturalLayoutCache);
        QCOMPARE(work->naturalLayoutCache->gap, qint64(5));
        QCOMPARE(work->naturalLayoutCache->frames, fresh);

        // A failed layout leaves the last good one in place.
        work->photos[36].height = 0;
        QCOMPARE(errorOf([&] { work->pageCells(1); }),
                 QStringLiteral("Otomatik yerleşim için geçerli fotoğraf ölçüleri gerekiyor."));
        QCOMPARE(work->naturalLayoutCache->frames, fresh);
    }
};

QTEST_MAIN(PipelineTest)
#include "tst_pipeline.moc"
