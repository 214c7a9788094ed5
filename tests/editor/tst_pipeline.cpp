/*
 * Exercises Work's layout and settings: a new work's defaults, the split of photos into pages
 * under automatic, grid and equal-size modes, the frames computed for a photo and the errors when
 * none can be, drawing order by layerOrder, and paper sizes. It also checks how PageSettings pass
 * through applySettings and come back from currentSettings. Rows set the mode with setMode along
 * with the count and box size, then compare against cell helpers or hand-worked numbers. Errors
 * are checked through errorOf's message text, and the last slot checks that the automatic layout
 * is cached by its inputs.
 */
#include "testsupport.h"
#include "workfixture.h"

#include "core/cellgeometry.h"
#include "core/error.h"
#include "core/framegeometry.h"

#include <QTest>
#include <functional>
#include <QUndoStack>

namespace {

// Stored as int in the test columns and converted back by setMode.
enum Mode { Automatic, Grid, Equal };

// Grid is the case where both flags end up false.
void setMode(Work& work, int mode) {
    work.automaticLayout = mode == Automatic;
    work.settings.equalSize = mode == Equal;
}

// Half-open: range(36, 40) gives 36, 37, 38, 39, and from ≥ to gives an empty list.
QList<qint64> range(qint64 from, qint64 to) {
    QList<qint64> list;
    for (qint64 i = from; i < to; ++i)
        list.append(i);
    return list;
}

const QSizeF a4(210, 297);

} // namespace

// Lets PageSettings be used as a QTest data column.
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
        QCOMPARE(work->status(),
                 QStringLiteral("Chrome’da fotoğraf seçmek için Chrome bağlantısını bir kez "
                                "kurun. Bilgisayardaki fotoğrafları da ekleyebilirsiniz."));
        QCOMPARE(work->documentName, QStringLiteral("Adsız çalışma"));
        // What the controls show before anyone chooses.
        PageSettings shown;
        shown.equalSize = false;
        shown.photoWidth = 100.0;
        shown.photoHeight = 140.0;
        shown.cropToFill = false;
        shown.automaticLayout = true;
        QCOMPARE(work->currentSettings(), shown);
        // Automatic layout is on while the grid pop-up shows 4: pages follow the photo count.
        QCOMPARE(QString::number(work->settings.count), QStringLiteral("4"));
        work->photos = samplePhotos(7);
        QCOMPARE(work->perPage(), qint64(7));
        // Every work has its own undo stack.
        Work other;
        // Two works keep separate undo stacks and session IDs.
        QVERIFY(other.undoStack() != work->undoStack());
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
        // With no photos the work still reports one page holding one slot, but gives no indices
        // and no cells.
        QTest::newRow("automatic-empty") << int(Automatic) << four << "10" << 0 << qint64(0) << qint64(1)
                                         << qint64(1) << QList<qint64>() << QList<QRectF>();
        // Forty photos in automatic mode give 36 per page, so page 1 holds 36..39, laid out like
        // four 4000 × 3000 photos alone.
        QTest::newRow("automatic-40-second-page")
            << int(Automatic) << four << "10" << 40 << qint64(1) << qint64(36) << qint64(2) << range(36, 40)
            << naturalPhotoCells(a4, 8, 3, QList<QSizeF>(4, QSizeF(4000, 3000)));
        // The 2 × 2 grid on A4 with margin 8 and gap 3 gives cells (210 − 16 − 3) / 2 = 95.5 wide
        // and (297 − 16 − 3) / 2 = 139 tall. The second column starts at 8 + 95.5 + 3 = 106.5 and
        // the second row at 150, and the lone third photo is centred at x = (210 − 95.5) / 2 =
        // 57.25.
        QTest::newRow("grid-4-three-photos")
            << int(Grid) << four << "10" << 3 << qint64(0) << qint64(4) << qint64(1) << range(0, 3)
            << QList<QRectF>{{8, 8, 95.5, 139}, {106.5, 8, 95.5, 139}, {57.25, 150, 95.5, 139}};
        QTest::newRow("grid-5-seven-photos-second-page")
            << int(Grid) << QStringLiteral("5") << "10" << 7 << qint64(1) << qint64(5) << qint64(2)
            << range(5, 7) << cells(a4, 8, 3, 5, 2);
        // 9 × 13 cm boxes fit four on a page, so photo 4 sits alone on page 1, centred: x = (210 −
        // 90) / 2 = 60 and y = (297 − 130) / 2 = 83.5.
        QTest::newRow("equal-9x13-second-page")
            << int(Equal) << four << "9" << 5 << qint64(1) << qint64(4) << qint64(2) << range(4, 5)
            << QList<QRectF>{{60, 83.5, 90, 130}};
        // A 42 cm box fits no sheet. Each photo then counts as its own page, so three photos give
        // three pages, and page 0 holds photo 0 with no cells.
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
        work->settings.count = perPageTitle.toLongLong();
        // The column holds centimetres; the settings hold millimetres.
        work->settings.photoWidth = boxWidth.toDouble() * 10;
        work->settings.photoHeight = 130.0;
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
        // A 4000 × 3000 image fitted in the 95.5 × 139 cell is 71.625 tall, so it starts at 8 +
        // (139 − 71.625) / 2 = 41.6875.
        QTest::newRow("grid-fits-whole") << int(Grid) << 0 << qint64(0) << QRectF(8, 41.6875, 95.5, 71.625);
        QTest::newRow("grid-turned-fits-turned")
            << int(Grid) << 0 << qint64(1) << imageRect(QSizeF(3000, 4000), firstCell, false, 1);
        QTest::newRow("grid-fill-is-cell") << int(Grid) << 1 << qint64(0) << firstCell;
        // Two 90-wide boxes with a 3 gap take 183, starting at (210 − 183) / 2 = 13.5; two
        // 130-tall rows take 263, starting at (297 − 263) / 2 = 17.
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
        work->settings.cropToFill = commonFit == 1;
        work->settings.photoWidth = 90.0;
        work->settings.photoHeight = 130.0;
        work->photos = samplePhotos(4);
        work->photos[0].quarterTurns = quarterTurns;
        QTEST(work->autoFrame(0), "frame");
        // Without a manual frame, photoFrame gives the same rectangle as autoFrame.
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
        // 420 mm is too wide for A4, but only the equal-size row uses it; the other two rows fail
        // on the index alone.
        work->settings.photoWidth = 420.0;
        work->photos = samplePhotos(2);
        QTEST(errorOf([&] { work->autoFrame(index); }), "message");
        QTEST(errorOf([&] { work->photoFrame(index); }), "message");
    }

    void manualFrameWins() {
        auto work = openWork();
        work->photos = samplePhotos(2);
        work->photos[1].frame = QRectF(1, 2, 3, 4);
        // A manual frame is returned as set, in place of the layout.
        QCOMPARE(work->photoFrame(1), QRectF(1, 2, 3, 4));
    }

    void drawingOrder_data() {
        QTest::addColumn<QList<qint64>>("layerOrders");
        QTest::addColumn<QList<qint64>>("order");
        QTest::newRow("equal-orders-keep-list-order")
            << QList<qint64>{0, 0, 0, 0} << QList<qint64>{0, 1, 2, 3};
        QTest::newRow("raised-goes-last") << QList<qint64>{5, 0, 0, 0} << QList<qint64>{1, 2, 3, 0};
        QTest::newRow("lowered-goes-first") << QList<qint64>{0, 0, -1, 0} << QList<qint64>{2, 0, 1, 3};
        // Photos are ordered by ascending layerOrder, with ties kept in list order: {2, 1, 2, 1}
        // gives 1 and 3 first, then 0 and 2.
        QTest::newRow("ties-after-lower") << QList<qint64>{2, 1, 2, 1} << QList<qint64>{1, 3, 0, 2};
    }
    void drawingOrder() {
        QFETCH(QList<qint64>, layerOrders);
        auto work = openWork();
        setMode(*work, Grid);
        // With four per page the extra photo goes to page 1 and stays out of page 0's order
        // whatever the layer values.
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
        // Landscape swaps the sides: A5 becomes 210 wide and 148 tall.
        QTest::newRow("a5-landscape") << 2 << true << QSizeF(210, 148);
        // An empty paper name reads as A4, here turned to landscape.
        QTest::newRow("nothing-selected") << -1 << true << QSizeF(297, 210);
    }
    void paperSize() {
        QFETCH(int, paperIndex);
        QFETCH(bool, landscape);
        auto work = openWork();
        // Nothing chosen reads as A4.
        work->settings.paper = paperIndex < 0 ? QString() : QStringList{"A4", "A3", "A5"}.at(paperIndex);
        work->settings.horizontal = landscape;
        QTEST(work->paperSize(), "size");
    }

    void currentSettingsDefaults() {
        auto work = openWork();
        // Values the controls cannot show leave the defaults they started with.
        PageSettings unshowable;
        unshowable.paper = QStringLiteral("B5");
        unshowable.count = 0;
        unshowable.aspect = 5;
        unshowable.photoWidth = 0.0;
        unshowable.automaticLayout = true;
        work->applySettings(unshowable);
        const PageSettings settings = work->currentSettings();
        // B5, a count of 0 and aspect 5 fall back to A4, 4 and 0. A width of 0 is kept, but
        // validate() then rejects it.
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
        // Positional fields, in PageSettings' member order.
        PageSettings large{QStringLiteral("A3"), 36, 30, 20, 1, true, true, 90.0, 130.0, true, false, {}};
        QTest::newRow("a3-landscape-filled-boxes") << large;
    }
    void settingsRoundTrip() {
        QFETCH(PageSettings, settings);
        auto work = openWork();
        work->applySettings(settings);
        QCOMPARE(work->currentSettings(), settings);
    }

    // Settings are taken as the settings controls show them: a paper or count the pop-ups do
    // not offer leaves the present one, an aspect other than the fit pop-up's two reads as the
    // first, flags read as set or not, sizes as their centimetre fields read them back.
    void applySettingsKeepsWhatTheControlsShow_data() {
        QTest::addColumn<PageSettings>("settings");
        QTest::addColumn<PageSettings>("shown");
        PageSettings present;
        present.paper = QStringLiteral("A3");
        present.count = 6;
        present.equalSize = false;
        present.photoWidth = 100.0;
        present.photoHeight = 140.0;
        present.cropToFill = false;
        present.automaticLayout = false;
        // Each row copies present and changes only what its lambda sets.
        const auto with = [&](const std::function<void(PageSettings&)>& change) {
            PageSettings settings = present;
            change(settings);
            return settings;
        };
        QTest::newRow("unknown-paper")
            << with([](PageSettings& s) { s.paper = QStringLiteral("a4"); }) << present;
        QTest::newRow("count-beyond-36") << with([](PageSettings& s) { s.count = 37; }) << present;
        QTest::newRow("count-0") << with([](PageSettings& s) { s.count = 0; }) << present;
        // Margin and gap are kept as given, even out of any sensible range.
        QTest::newRow("any-margin-and-gap") << with([](PageSettings& s) { s.margin = 99, s.gap = -4; })
                                            << with([](PageSettings& s) { s.margin = 99, s.gap = -4; });
        QTest::newRow("aspect-negative") << with([](PageSettings& s) { s.aspect = -1; }) << present;
        QTest::newRow("aspect-2") << with([](PageSettings& s) { s.aspect = 2; }) << present;
        // 4294967297 reads as 1, its low 32 bits.
        QTest::newRow("aspect-as-int-1") << with([](PageSettings& s) { s.aspect = (qint64(1) << 32) + 1; })
                                         << with([](PageSettings& s) { s.aspect = 1; });
        QTest::newRow("absent-flags")
            << with([](PageSettings& s) { s.equalSize.reset(), s.cropToFill.reset(), s.automaticLayout.reset(); })
            << present;
        QTest::newRow("cut-marks-false") << with([](PageSettings& s) { s.cutMarks = false; }) << present;
        QTest::newRow("absent-sizes") << with([](PageSettings& s) { s.photoWidth.reset(), s.photoHeight.reset(); })
                                      << present;
        // A typed 3.33 cm width is kept exactly.
        QTest::newRow("typed-size") << with([](PageSettings& s) { s.photoWidth = 33.3; })
                                    << with([](PageSettings& s) { s.photoWidth = 33.3; });
    }
    void applySettingsKeepsWhatTheControlsShow() {
        QFETCH(PageSettings, settings);
        auto work = openWork();
        PageSettings present = work->currentSettings();
        present.paper = QStringLiteral("A3");
        present.count = 6;
        // A3 and a count of 6 are applied first, so rows that keep the present paper or count can
        // be told apart from the defaults.
        work->applySettings(present);
        work->applySettings(settings);
        QTEST(work->currentSettings(), "shown");
    }

    void naturalLayoutIsCachedByItsInputs() {
        auto work = openWork();
        work->photos = samplePhotos(37);
        const QList<QRectF> marked{{1, 1, 1, 1}};
        // The second page's single photo has the same pixel size as a lone photo would.
        work->naturalLayoutCache =
            Work::NaturalLayout{a4, 8, 3, QList<QSizeF>{QSizeF(4000, 3000)}, marked};
        QCOMPARE(work->pageCells(1), marked);

        // Changing the gap changes the cached inputs, so the layout is worked out again and the
        // cache takes the new gap and frames.
        work->settings.gap = 5;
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
