/*
 * Checks the undo history of a Work that has no window: list edits (removing, moving), placement
 * edits recorded from a before-state, whole-work snapshot steps, refusals while busy, and page
 * turning. Each test builds a fresh work with gridWork and edits it through Work's methods. It
 * then walks undoEdit and redoEdit and compares photo ids, selection, page, status, and the undo
 * stack's count and texts. Photos are compared by id in list order, so a reorder shows even though
 * every sample photo has the same file, title and size.
 */
#include "workfixture.h"

#include <QTest>
#include <QUndoStack>
#include <cmath>

namespace {

// Ids in list order. Comparing two of these lists checks both which photos remain and in what
// order, since nothing else tells the sample photos apart.
QList<QUuid> idsOf(const QList<Photo>& photos) {
    QList<QUuid> ids;
    for (const Photo& photo : photos)
        ids.append(photo.id);
    return ids;
}

// A grid work of `n` photos at four per page with photo `selected` selected.
std::unique_ptr<Work> gridWork(qsizetype n, qint64 selected) {
    auto work = openWork();
    work->automaticLayout = false;
    work->photos = samplePhotos(n);
    work->selectedPhoto = selected;
    // The page that shows the selection at four per page: selected 6 gives page 1 and selected 3
    // gives page 0. No selection (-1) starts on page 0.
    work->page = selected < 0 ? 0 : selected / 4;
    return work;
}

// The placement edit that a drag makes: the photo gets a manual frame, raised above the others.
void moveSelected(Work& work, const QRectF& frame, const QString& actionName) {
    // The before-state must be taken ahead of the edits. recordTransform compares it with the
    // state afterwards and records a step only when they differ (see
    // placementRecordsOnlyRealChanges).
    const PhotoTransform before = *work.transformState();
    work.photos[work.selectedPhoto].frame = frame;
    work.photos[work.selectedPhoto].layerOrder += 1;
    work.recordTransform(before, actionName);
}

} // namespace

class UndoTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    // Selection after removal: removing the only photo leaves none (-1). Removing the last of five
    // passes the selection to the new last (3). Removing a middle one keeps the index, which now
    // holds the photo that followed.
    void removePhoto_data() {
        QTest::addColumn<int>("photoCount");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<qint64>("selectedAfter");
        QTest::newRow("only-photo") << 1 << qint64(0) << qint64(-1);
        QTest::newRow("last-of-five") << 5 << qint64(4) << qint64(3);
        QTest::newRow("middle-of-five") << 5 << qint64(2) << qint64(2);
    }
    void removePhoto() {
        QFETCH(int, photoCount);
        QFETCH(qint64, selected);
        auto work = gridWork(photoCount, selected);
        const QList<Photo> before = work->photos;

        work->removePhoto();
        QTEST(work->selectedPhoto, "selectedAfter");
        QList<QUuid> expected = idsOf(before);
        expected.removeAt(selected);
        QCOMPARE(idsOf(work->photos), expected);
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Silme"));

        // Undo puts the photo back at its old index and reselects it, leaving the step for redo
        // under the same name.
        work->undoEdit();
        QCOMPARE(idsOf(work->photos), idsOf(before));
        QCOMPARE(work->selectedPhoto, selected);
        QCOMPARE(work->undoStack()->redoText(), QStringLiteral("Silme"));

        work->redoEdit();
        QCOMPARE(idsOf(work->photos), expected);
        QTEST(work->selectedPhoto, "selectedAfter");
    }

    // Each row is an edit that Work must refuse: moving past either end, moving with no selection,
    // moving with a selection past the list (index 3 of 3 photos), or moving while busy; and
    // removing with no selection or while busy. A refusal leaves the list, the selection and the
    // undo stack untouched.
    void refusedListEditsRecordNothing_data() {
        QTest::addColumn<int>("photoCount");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<qint64>("step"); // 0 removes
        QTest::newRow("up-from-first") << 3 << qint64(0) << false << qint64(-1);
        QTest::newRow("down-from-last") << 3 << qint64(2) << false << qint64(1);
        QTest::newRow("move-without-selection") << 3 << qint64(-1) << false << qint64(1);
        QTest::newRow("move-from-stale-selection") << 3 << qint64(3) << false << qint64(-1);
        QTest::newRow("move-while-busy") << 3 << qint64(1) << true << qint64(1);
        QTest::newRow("remove-without-selection") << 3 << qint64(-1) << false << qint64(0);
        QTest::newRow("remove-while-busy") << 3 << qint64(1) << true << qint64(0);
    }
    void refusedListEditsRecordNothing() {
        QFETCH(int, photoCount);
        QFETCH(qint64, selected);
        QFETCH(bool, busy);
        QFETCH(qint64, step);
        auto work = gridWork(photoCount, selected);
        work->busy = busy;
        const QList<QUuid> ids = idsOf(work->photos);
        if (step == 0)
            work->removePhoto();
        else
            work->move(step);
        QCOMPARE(idsOf(work->photos), ids);
        QCOMPARE(work->selectedPhoto, selected);
        QCOMPARE(work->undoStack()->count(), 0);
    }

    // Photo 3 of five is on page 0. Moving it down to index 4 puts it on page 1 (4 / 4), and the
    // page follows it. Its frame travels with it. Each move is its own step, so three undos are
    // needed to restore the order.
    void movingFollowsThePhotoToItsPage() {
        auto work = gridWork(5, 3);
        work->photos[3].frame = QRectF(1, 2, 30, 40);
        const QList<QUuid> ids = idsOf(work->photos);

        work->moveDown();
        QCOMPARE(work->selectedPhoto, qint64(4));
        QCOMPARE(work->page, qint64(1));
        QCOMPARE(work->photos[4].id, ids[3]);
        QCOMPARE(work->photos[4].frame, std::optional(QRectF(1, 2, 30, 40)));
        QCOMPARE(work->photos[3].id, ids[4]);
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Sıralama"));

        work->moveUp();
        work->moveUp();
        QCOMPARE(work->selectedPhoto, qint64(2));
        QCOMPARE(work->page, qint64(0));
        QCOMPARE(work->undoStack()->count(), 3);

        for (int i = 0; i < 3; ++i)
            work->undoEdit();
        QCOMPARE(idsOf(work->photos), ids);
        QCOMPARE(work->selectedPhoto, qint64(3));
        QCOMPARE(work->page, qint64(0));
    }

    void placementRecordsOnlyRealChanges() {
        auto work = gridWork(2, 0);
        const PhotoTransform start = *work->transformState();
        // Recording with a before-state equal to the current one adds no step.
        work->recordTransform(start, QStringLiteral("Taşıma"));
        QCOMPARE(work->undoStack()->count(), 0);

        // A drag that came back to where it began.
        work->photos[0].frame = QRectF(5, 5, 50, 50);
        // Setting the frame and then clearing it leaves the state as it began, so again no step is
        // recorded.
        work->photos[0].frame.reset();
        work->recordTransform(start, QStringLiteral("Taşıma"));
        QCOMPARE(work->undoStack()->count(), 0);

        moveSelected(*work, QRectF(5, 5, 50, 50), QStringLiteral("Taşıma"));
        QCOMPARE(work->undoStack()->count(), 1);
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Taşıma"));

        work->undoEdit();
        QCOMPARE(PhotoTransform::of(work->photos[0]), start);
        // Redo brings back both the frame and the layer order that moveSelected raised by one,
        // here to 1.
        work->redoEdit();
        QCOMPARE(work->photos[0].frame, std::optional(QRectF(5, 5, 50, 50)));
        QCOMPARE(work->photos[0].layerOrder, qint64(1));
    }

    void placementWithUnreadableZoomAlwaysRecords() {
        auto work = gridWork(1, 0);
        // NaN never equals itself, so the state taken as before cannot match the current one. The
        // step is expected to be recorded even though nothing changed.
        work->photos[0].zoom = std::nan("");
        work->recordTransform(*work->transformState(), QStringLiteral("Boyutlandırma"));
        QCOMPARE(work->undoStack()->count(), 1);
    }

    void placementUndoShowsThePhotosPage() {
        // Photo 6 of eight is on page 1. Selecting photo 1 turns to page 0. Undo and redo of the
        // placement each reselect photo 6 and bring back page 1 to show it.
        auto work = gridWork(8, 6);
        moveSelected(*work, QRectF(10, 20, 60, 40), QStringLiteral("Döndürme"));
        work->selectPhoto(1);
        QCOMPARE(work->page, qint64(0));

        work->undoEdit();
        QCOMPARE(work->selectedPhoto, qint64(6));
        QCOMPARE(work->page, qint64(1));
        QVERIFY(!work->photos[6].frame);
        QCOMPARE(work->undoStack()->redoText(), QStringLiteral("Döndürme"));

        work->selectPhoto(0);
        work->redoEdit();
        QCOMPARE(work->selectedPhoto, qint64(6));
        QCOMPARE(work->page, qint64(1));
        QCOMPARE(work->photos[6].frame, std::optional(QRectF(10, 20, 60, 40)));
    }

    void placementOfADeletedPhotoIsUsedUp() {
        auto work = gridWork(3, 1);
        moveSelected(*work, QRectF(1, 1, 20, 20), QStringLiteral("Taşıma"));
        const QUuid moved = work->photos[1].id;
        // Removing straight from the list records no step, so the placement step refers to a photo
        // that is gone. Undoing it is expected to drop the step rather than leave it for redo.
        work->photos.removeAt(1); // gone without a list step
        work->undoEdit();
        QCOMPARE(work->undoStack()->count(), 0);
        QVERIFY(!work->undoStack()->canRedo());
        QVERIFY(!idsOf(work->photos).contains(moved));
    }

    void wholeWorkStepRestoresSettingsFramesAndSelection() {
        auto work = gridWork(6, 5);
        work->photos[2].frame = QRectF(3, 4, 50, 60);
        work->photos[2].zoom = 0.5;
        // The snapshot holds settings, frames, zoom, selection and page as they are now: four per
        // page, paper A4, selection 5 on page 1 (5 / 4).
        const DocumentSnapshot before = work->snapshot();
        // The settings command: new controls, manual placements dropped.
        work->settings.count = 8;
        work->settings.paper = QStringLiteral("A3");
        work->photos[2].frame.reset();
        work->photos[2].zoom = 1;
        work->page = 0;
        work->recordSnapshot(before, QStringLiteral("Sayfa düzeni"));
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Sayfa düzeni"));

        work->undoEdit();
        QCOMPARE(QString::number(work->settings.count), QStringLiteral("4"));
        QCOMPARE(work->settings.paper, QStringLiteral("A4"));
        QCOMPARE(work->photos[2].frame, std::optional(QRectF(3, 4, 50, 60)));
        QCOMPARE(work->photos[2].zoom, 0.5);
        QCOMPARE(work->selectedPhoto, qint64(5));
        QCOMPARE(work->page, qint64(1));
        // Once undo has put the snapshot back, the restoring flag is expected to be false again.
        QVERIFY(!work->restoring);

        work->redoEdit();
        QCOMPARE(work->perPage(), qint64(8));
        QCOMPARE(work->settings.paper, QStringLiteral("A3"));
        QVERIFY(!work->photos[2].frame);
        QCOMPARE(work->page, qint64(0));
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Sayfa düzeni"));
    }

    void snapshotTakesGivenSettings() {
        auto work = gridWork(2, 1);
        PageSettings earlier;
        earlier.paper = QStringLiteral("A5");
        // A given settings value replaces the current settings in the snapshot, while the
        // selection still comes from the work (1 here). Without one, currentSettings is taken.
        const DocumentSnapshot given = work->snapshot(earlier);
        QCOMPARE(given.settings, earlier);
        QCOMPARE(given.selected, qint64(1));
        QCOMPARE(work->snapshot().settings, work->currentSettings());
    }

    void busyWorkRefusesUndoAndUsesUpDueSteps_data() {
        QTest::addColumn<bool>("placement");
        QTest::newRow("whole-work") << false;
        QTest::newRow("placement") << true;
    }
    // Each row records one step of its kind and then marks the work busy. undoEdit must refuse and
    // leave the step in place.
    void busyWorkRefusesUndoAndUsesUpDueSteps() {
        QFETCH(bool, placement);
        auto work = gridWork(2, 0);
        if (placement) {
            moveSelected(*work, QRectF(1, 1, 20, 20), QStringLiteral("Taşıma"));
        } else {
            const DocumentSnapshot before = work->snapshot();
            work->settings.cutMarks = true;
            work->recordSnapshot(before, QStringLiteral("Kesim çizgisi"));
        }
        // Settings and frame are taken after the step is recorded, so a step that comes due while
        // the work is busy must leave them as they are.
        const PageSettings settings = work->currentSettings();
        const std::optional<QRectF> frame = work->photos[0].frame;
        work->busy = true;

        work->undoEdit();
        QCOMPARE(work->undoStack()->count(), 1);
        QVERIFY(work->undoStack()->canUndo());

        // A step that comes due anyway changes nothing and leaves no way to redo it.
        work->undoStack()->undo();
        QCOMPARE(work->undoStack()->count(), 0);
        QVERIFY(!work->undoStack()->canRedo());
        QCOMPARE(work->currentSettings(), settings);
        QCOMPARE(work->photos[0].frame, frame);
    }

    // The status line tells of the last action: after undo or redo no word of the step passed
    // over stays. Undo with nothing to undo, or refused while busy, is no action.
    void undoAndRedoClearTheStatus() {
        auto work = gridWork(2, 0);
        // chooseGridCount(2) records a step and sets a status that begins with the applied-layout
        // message. That status is what the refused and empty undos below must keep.
        work->chooseGridCount(2);
        const QString applied = work->status();
        QVERIFY(applied.startsWith(QStringLiteral("Yeni düzen uygulandı.")));
        work->busy = true;
        work->undoEdit();
        QCOMPARE(work->status(), applied);
        work->busy = false;
        work->undoEdit();
        QCOMPARE(work->status(), QString());
        work->setStatus(applied);
        work->undoEdit(); // nothing left to undo
        QCOMPARE(work->status(), applied);
        // Redo clears the status again and brings back two per page.
        work->redoEdit();
        QCOMPARE(work->status(), QString());
        QCOMPARE(work->perPage(), qint64(2));
    }

    // At four per page, nine photos fill pages 0 to 2, with photo 8 alone on the last page.
    // Turning selects the first photo of the new page. Turning past either end keeps the page and
    // the selection. An empty work stays on page 0 with no selection (-1).
    void pageTurning_data() {
        QTest::addColumn<int>("photoCount");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<qint64>("pageAfter");
        QTest::addColumn<qint64>("selectedAfter");
        QTest::newRow("next") << 9 << qint64(0) << true << qint64(1) << qint64(4);
        QTest::newRow("next-on-last-page") << 9 << qint64(2) << true << qint64(2) << qint64(8);
        QTest::newRow("previous") << 9 << qint64(2) << false << qint64(1) << qint64(4);
        QTest::newRow("previous-on-first-page") << 9 << qint64(0) << false << qint64(0) << qint64(0);
        QTest::newRow("next-in-empty-work") << 0 << qint64(0) << true << qint64(0) << qint64(-1);
        QTest::newRow("previous-in-empty-work") << 0 << qint64(0) << false << qint64(0) << qint64(-1);
    }
    void pageTurning() {
        QFETCH(int, photoCount);
        QFETCH(qint64, page);
        QFETCH(bool, forward);
        // The first photo of the starting page is selected, so page 2 gives photo 8. An empty work
        // starts with no selection.
        auto work = gridWork(photoCount, photoCount ? page * 4 : -1);
        work->busy = true; // turning pages is not an edit and is never refused
        if (forward)
            work->nextPage();
        else
            work->previousPage();
        QTEST(work->page, "pageAfter");
        QTEST(work->selectedPhoto, "selectedAfter");
        // No step is recorded in any row.
        QCOMPARE(work->undoStack()->count(), 0);
    }
};

QTEST_MAIN(UndoTest)
#include "tst_undo.moc"
