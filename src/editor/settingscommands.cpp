// Settings commands: each changes the page settings, the layout mode or a flag of the whole
// work and becomes one whole-work undo step with the work as it was before.
#include "editor/controller.h"

#include "editor/controlvalues.h"
#include "look/buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace {

// Manual frames and the zooms derived from them; quarter turns and layer orders stay.
void dropPlacements(QList<Photo>& photos) {
    for (Photo& photo : photos) {
        photo.frame.reset();
        photo.zoom = 1;
    }
}

// The grid of the count pop-up, with every photo fitted whole into its cell.
void chooseGrid(Controller& work) {
    work.automaticLayout = false;
    setChecked(work.sameSize, false);
    chooseIndex(work.fit, 0);
    chooseIndex(work.commonFit, 0);
}

// The page on screen is the one the arrow keys and the inspector act on.
void showSelectionsPage(Controller& work) {
    if (work.hasSelection())
        work.page = work.selectedPhoto / work.perPage();
}

bool oneCopyGroup(const QList<Photo>& photos) {
    return std::all_of(photos.begin(), photos.end(),
                       [&](const Photo& photo) { return photo.groupKey() == photos.first().groupKey(); });
}

// Applies the settings the controls show; false when the work is busy or they were refused.
bool applyShownSettings(Controller& work) {
    if (work.busy)
        return false;
    // The controls have already changed; lastSettings still holds what they showed before.
    const DocumentSnapshot before = work.snapshot(work.lastSettings);
    try {
        work.currentSettings().validate();
    } catch (const Error& error) {
        work.applySettings(work.lastSettings);
        work.refresh();
        work.show(error.description());
        return false;
    }
    dropPlacements(work.photos);
    work.recordSnapshot(before, QStringLiteral("Sayfa düzeni"));
    showSelectionsPage(work);
    work.refresh();
    work.documentChanged();
    work.status->setText(QStringLiteral(
        "Yeni düzen uygulandı. Geri al ile önceki düzen ve elle verdiğiniz konumlar geri gelir."));
    return true;
}

} // namespace

void Controller::settingsChanged() {
    applyShownSettings(*this);
}

void Controller::gridCountChanged() {
    chooseGrid(*this);
    settingsChanged();
}

void Controller::layoutPreset(LayoutButton* sender) {
    if (busy || !sender)
        return;
    const qint64 perSheet = sender->count();
    chooseGrid(*this);
    chooseIndex(count, count->findText(QString::number(perSheet)));
    // n per page for a single photo means n prints of it, but only on a page that was accepted.
    if (applyShownSettings(*this) && !photos.isEmpty() && oneCopyGroup(photos)) {
        copiesField->setText(QString::number(perSheet));
        applyCopies();
    }
}

void Controller::aspectChanged() {
    recordSnapshot(snapshot(lastSettings), QStringLiteral("Oran ayarı"));
    refresh();
    documentChanged();
}

void Controller::useAutomaticLayout() {
    if (busy)
        return;
    const DocumentSnapshot before = snapshot();
    automaticLayout = true;
    setChecked(sameSize, false);
    chooseIndex(commonFit, 0);
    clearManualLayout();
    showSelectionsPage(*this);
    recordSnapshot(before, QStringLiteral("Fotoğrafların tamamını yerleştirme"));
    refresh();
    documentChanged();
    status->setText(QStringLiteral("Fotoğrafların tamamı, en-boy oranları korunarak yerleştirildi."));
}

void Controller::autoArrange() {
    if (busy)
        return;
    const DocumentSnapshot before = snapshot();
    clearManualLayout();
    showSelectionsPage(*this);
    recordSnapshot(before, QStringLiteral("Otomatik yerleştirme"));
    refresh();
    documentChanged();
    status->setText(
        QStringLiteral("Fotoğraflar seçili düzene yerleştirildi. Geri al ile önceki konuma dönebilirsiniz."));
}

void Controller::toggleSelectedCrop() {
    if (busy || !hasSelection())
        return;
    const DocumentSnapshot before = snapshot();
    photos[selectedPhoto].fitEntireImage =
        fitSelectedEntirely->isChecked() ? std::optional(true) : std::nullopt;
    recordSnapshot(before, QStringLiteral("Seçili fotoğrafın sığdırması"));
    documentChanged();
    refresh();
}

void Controller::toggleCutMarks() {
    if (busy)
        return;
    const bool on = cutMarksBox->isChecked();
    // The box has already changed: the state before the click had the opposite mark.
    PageSettings earlier = currentSettings();
    earlier.cutMarks = on ? std::nullopt : std::optional(true);
    recordSnapshot(snapshot(earlier), QStringLiteral("Kesim çizgisi"));
    documentChanged();
    refresh();
    status->setText(on ? QStringLiteral("Kesim çizgisi açıldı — giyotin ve makas kılavuzu baskıya eklenecek.")
                       : QStringLiteral("Kesim çizgisi kapatıldı."));
}

void Controller::clearManualLayout() {
    dropPlacements(photos);
    page = 0;
}
