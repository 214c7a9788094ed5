// Keeping the window's controls in step with the work after every change of its model.
#include "editor/controller.h"

#include "editor/fitcomparison.h"
#include "editor/pagecanvas.h"
#include "platform/dialogs.h"
#include "look/buttons.h"
#include "look/photorow.h"
#include "editor/phototable.h"
#include "look/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The slider counts whole percent. A zoom that no slider can show (not a number) counts as 100.
int sliderPercent(double percent) {
    constexpr double limit = std::numeric_limits<int>::max() / 2;
    return std::isnan(percent) ? 100 : int(std::clamp(percent, -limit, limit));
}

// A zoom outside the normal range widens the slider instead of being clamped by it.
void showZoom(QSlider* slider, double percent) {
    const QSignalBlocker quiet(slider);
    slider->setRange(sliderPercent(std::floor(std::min(percent, 25.0))),
                     sliderPercent(std::max(300.0, std::ceil(percent / 100) * 100)));
    slider->setValue(sliderPercent(std::round(percent)));
}

void showCropChoice(QCheckBox* box, bool enabled, bool on) {
    const QSignalBlocker quiet(box);
    box->setEnabled(enabled);
    box->setChecked(on);
}

qint64 copiesOf(const QList<Photo>& photos, const Photo& photo) {
    return std::count_if(photos.begin(), photos.end(),
                         [&](const Photo& other) { return other.groupKey() == photo.groupKey(); });
}

void showSelected(Controller& work) {
    const Photo& photo = work.photos.at(work.selectedPhoto);
    showCropChoice(work.fitSelectedEntirely, !work.busy, photo.fitEntireImage == true);
    work.copiesField->setText(QString::number(copiesOf(work.photos, photo)));
    work.fitPreview->photo = photo;
    work.fitPreview->update();
    work.selectedName->setText(QString::number(work.selectedPhoto + 1) + QStringLiteral(". ") + photo.title);
    showZoom(work.zoomSlider, photo.zoom * 100);
    work.zoomValue->setText(QStringLiteral("%") + PhotoRow::zoomPercent(photo.zoom));
    QRectF frame;
    try {
        frame = work.photoFrame(work.selectedPhoto);
    } catch (const Error&) {
        return; // the size and position texts keep what they showed
    }
    work.widthField->setText(QString::asprintf("%.1f", frame.width()));
    work.heightField->setText(QString::asprintf("%.1f", frame.height()));
    work.physicalSize->setText(QString::asprintf("Konum: %.1f / %.1f mm", frame.x(), frame.y()));
}

void showNoSelection(Controller& work) {
    showCropChoice(work.fitSelectedEntirely, false, false);
    work.fitPreview->photo.reset();
    work.fitPreview->update();
    work.selectedName->setText(QStringLiteral("Bir fotoğraf ekle veya seç"));
    work.zoomValue->setText(QStringLiteral("%100"));
    work.physicalSize->clear();
    work.widthField->clear();
    work.heightField->clear();
    const QSignalBlocker quiet(work.zoomSlider);
    work.zoomSlider->setValue(100);
}

} // namespace

void Controller::refresh() {
    const qint64 total = photos.size();
    if (total == 0)
        selectedPhoto = -1;
    else if (!hasSelection())
        selectedPhoto = 0;

    const qint64 perSheet = perPage();
    const qint64 pages = pageCount();
    page = std::clamp<qint64>(page, 0, pages - 1);
    pageLabel->setText(QString::number(page + 1) + QStringLiteral(" / ") + QString::number(pages));
    galleryCount->setText(QString::number(total));
    sheetInfo->setText((paper->currentIndex() >= 0 ? paper->currentText() : QStringLiteral("A4")) +
                       QStringLiteral(" · ") +
                       (landscape->isChecked() ? QStringLiteral("Yatay") : QStringLiteral("Dikey")));

    // The table reports the row selected here; that notice must not select again.
    selectionSync = true;
    PhotoTableModel& list = photoTable(*this);
    list.reload();
    if (selectedPhoto >= 0)
        table->selectionModel()->select(list.index(int(selectedPhoto)), QItemSelectionModel::ClearAndSelect);
    selectionSync = false;

    for (LayoutButton* button : std::as_const(layoutButtons))
        button->setChosen(button->count() == perSheet);
    syncReadyButtons();
    syncEqualControls();
    updateInspector();
    preview->update();
    lastSettings = currentSettings();
    updateDocumentUI();
}

void Controller::updateInspector() {
    const bool selected = hasSelection();
    const bool editable = selected && !busy && !sameSize->isChecked();
    zoomSlider->setEnabled(editable);
    widthField->setEnabled(editable);
    heightField->setEnabled(editable);
    copiesField->setEnabled(selected && !busy);
    cutMarksBox->setEnabled(!busy);
    if (selected)
        showSelected(*this);
    else
        showNoSelection(*this); // the copies field keeps its last value
}

void Controller::setBusy(bool value) {
    busy = value;
    for (QAbstractButton* button : std::as_const(editButtons))
        button->setEnabled(!value);
    for (LayoutButton* button : std::as_const(layoutButtons))
        button->setEnabled(!value);
    for (QWidget* control :
         {static_cast<QWidget*>(paper), static_cast<QWidget*>(count), static_cast<QWidget*>(fit),
          static_cast<QWidget*>(margin), static_cast<QWidget*>(gap), static_cast<QWidget*>(landscape)})
        control->setEnabled(!value);
    updateInspector();
}

void Controller::show(const QString& message) {
    dialogs::alert(productName, message, dialogs::Style::Warning, window.get());
}

QUndoStack* Controller::windowWillReturnUndoManager() const {
    return editorUndo;
}
