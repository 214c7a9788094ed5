// Keeping the window's controls in step with the work whenever the work signals a change.
#include "window/documentwindow.h"

#include "editor/fitcomparison.h"
#include "editor/pagecanvas.h"
#include "editor/phototable.h"
#include "editor/work.h"
#include "look/buttons.h"
#include "look/photorow.h"
#include "window/controlsetters.h"
#include "window/phototable.h"
#include "window/windowparts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

void showSelected(const Work& work, const DocumentControls& c) {
    const Photo& photo = work.photos.at(work.selectedPhoto);
    showCropChoice(c.fitSelectedEntirely, !work.busy, photo.fitEntireImage == true);
    c.copiesField->setText(QString::number(copiesOf(work.photos, photo)));
    c.fitPreview->photo = photo;
    c.fitPreview->update();
    c.selectedName->setText(QString::number(work.selectedPhoto + 1) + QStringLiteral(". ") + photo.title);
    showZoom(c.zoomSlider, photo.zoom * 100);
    c.zoomValue->setText(QStringLiteral("%") + PhotoRow::zoomPercent(photo.zoom));
    QRectF frame;
    try {
        frame = work.photoFrame(work.selectedPhoto);
    } catch (const Error&) {
        return; // the size and position texts keep what they showed
    }
    c.widthField->setText(shownDecimal(QString::asprintf("%.1f", frame.width())));
    c.heightField->setText(shownDecimal(QString::asprintf("%.1f", frame.height())));
    c.physicalSize->setText(shownDecimal(QString::asprintf("Konum: %.1f / %.1f mm", frame.x(), frame.y())));
}

void showNoSelection(const DocumentControls& c) {
    showCropChoice(c.fitSelectedEntirely, false, false);
    c.fitPreview->photo.reset();
    c.fitPreview->update();
    c.selectedName->setText(QStringLiteral("Bir fotoğraf ekle veya seç"));
    c.zoomValue->setText(QStringLiteral("%100"));
    c.physicalSize->clear();
    c.widthField->clear();
    c.heightField->clear();
    const QSignalBlocker quiet(c.zoomSlider);
    c.zoomSlider->setValue(100);
}

QString pageText(const Work& work) {
    return QString::number(work.page + 1) + QStringLiteral(" / ") + QString::number(work.pageCount());
}

void showTitle(QComboBox* popup, const QString& title) {
    const QSignalBlocker quiet(popup);
    const int index = popup->findText(title);
    if (index >= 0)
        popup->setCurrentIndex(index);
}

void showCheck(QCheckBox* box, bool on) {
    if (box->isChecked() != on)
        setChecked(box, on);
}

void showIndex(QComboBox* popup, int index) {
    if (popup->currentIndex() != index)
        chooseIndex(popup, index);
}

} // namespace

void DocumentWindow::showSettings(bool again, bool whole) {
    const PageSettings settings = m_work.currentSettings();
    const DocumentControls& c = m_controls;
    showCheck(c.cutMarksBox, settings.cutMarks == true);
    if ((c.paper->currentIndex() >= 0 ? c.paper->currentText() : QStringLiteral("A4")) != settings.paper)
        showTitle(c.paper, settings.paper);
    if (integerTitle(c.count, 4) != settings.count)
        showTitle(c.count, QString::number(settings.count));
    // Margins and gaps from templates or projects may be missing from the pop-up.
    if (integerTitle(c.margin, 8) != settings.margin)
        chooseTitle(c.margin, QString::number(settings.margin));
    if (integerTitle(c.gap, 3) != settings.gap)
        chooseTitle(c.gap, QString::number(settings.gap));
    showCheck(c.sameSize, settings.equalSize == true);
    // A size typed as "10.0" reads back as the 100 mm it shows, so it stays as typed, with the
    // window's own decimal mark once taken; one typed and not yet applied stays until the work's
    // settings are put in whole or a control acts.
    for (const auto& [field, millimetres] :
         {std::pair(c.commonWidth, settings.commonWidth()), std::pair(c.commonHeight, settings.commonHeight())}) {
        if (whole || (centimetresOf(field->text()) * 10 != millimetres && (again || !field->isModified())))
            showMillimetresAsCentimetres(field, millimetres);
        else if (!field->isModified())
            showTypedWithOwnMark(field);
    }
    showIndex(c.commonFit, settings.cropToFill == true ? 1 : 0);
    if (std::max(c.fit->currentIndex(), 0) != settings.aspect)
        chooseIndex(c.fit, int(settings.aspect));
    showCheck(c.landscape, settings.horizontal);
}

// A click on a box, pop-up or button leaves the keyboard in the size field, so its typing would
// never be applied; the control's command takes it in, as leaving the field would have done.
std::optional<TypedBox> DocumentWindow::typedBox() {
    QLineEdit* width = m_controls.commonWidth;
    QLineEdit* height = m_controls.commonHeight;
    if (m_work.busy || !(width->isModified() || height->isModified()))
        return std::nullopt;
    width->setModified(false);
    height->setModified(false);
    return TypedBox{width->text(), height->text()};
}

// Saving, closing, printing or leaving the work takes the typing in as its own step first.
void DocumentWindow::takeTypedSizes() {
    if (const std::optional<TypedBox> typed = typedBox())
        m_work.setCommonSize(typed->width, typed->height);
}

void DocumentWindow::showWork() {
    showSettings(false);
    const DocumentControls& c = m_controls;
    const qint64 perSheet = m_work.perPage();
    c.pageLabel->setText(pageText(m_work));
    c.galleryCount->setText(QString::number(m_work.photos.size()));
    c.sheetInfo->setText((c.paper->currentIndex() >= 0 ? c.paper->currentText() : QStringLiteral("A4")) +
                         QStringLiteral(" · ") +
                         (c.landscape->isChecked() ? QStringLiteral("Yatay") : QStringLiteral("Dikey")));

    // The table reports the row selected here; that notice must not select again.
    m_selectionSync = true;
    PhotoTableModel& list = photoTable(*this);
    list.reload();
    if (m_work.selectedPhoto >= 0)
        c.table->selectionModel()->select(list.index(int(m_work.selectedPhoto)),
                                          QItemSelectionModel::ClearAndSelect);
    m_selectionSync = false;

    for (LayoutButton* button : c.layoutButtons)
        button->setChosen(button->count() == perSheet);
    syncReadyButtons(m_work, c);
    syncEqualControls(m_work, c);
    showInspector();
    c.preview->update();
}

void DocumentWindow::showSelection() {
    const DocumentControls& c = m_controls;
    // The table reports the row selected here; that notice must not select again.
    m_selectionSync = true;
    QAbstractItemModel* model = c.table->model();
    const QModelIndex index = model ? model->index(int(m_work.selectedPhoto), 0) : QModelIndex();
    if (index.isValid() && c.table->selectionModel()) {
        c.table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        c.table->scrollTo(index);
    }
    m_selectionSync = false;
    c.pageLabel->setText(pageText(m_work));
    showInspector();
    c.preview->update();
}

void DocumentWindow::showInspector() {
    const DocumentControls& c = m_controls;
    const bool selected = m_work.hasSelection();
    const bool editable = selected && !m_work.busy && m_work.settings.equalSize != true;
    c.zoomSlider->setEnabled(editable);
    c.widthField->setEnabled(editable);
    c.heightField->setEnabled(editable);
    c.copiesField->setEnabled(selected && !m_work.busy);
    c.cutMarksBox->setEnabled(!m_work.busy);
    if (selected)
        showSelected(m_work, c);
    else
        showNoSelection(c); // the copies field keeps its last value
}

void DocumentWindow::showBusy(bool busy) {
    const DocumentControls& c = m_controls;
    if (busy && !m_busyKeyboard.watching) {
        m_busyKeyboard = {true, focusWidget(), false};
        qApp->installEventFilter(this); // until idle: whether the user places the keyboard himself
    }
    for (QAbstractButton* button : c.editButtons)
        button->setEnabled(!busy);
    for (LayoutButton* button : c.layoutButtons)
        button->setEnabled(!busy);
    for (QWidget* control : {static_cast<QWidget*>(c.paper), static_cast<QWidget*>(c.count),
                             static_cast<QWidget*>(c.fit), static_cast<QWidget*>(c.margin),
                             static_cast<QWidget*>(c.gap), static_cast<QWidget*>(c.landscape)})
        control->setEnabled(!busy);
    showInspector();
    if (!busy) // after the operation's own last steps, which may still hide or show controls
        QMetaObject::invokeMethod(this, &DocumentWindow::giveFocusBack, Qt::QueuedConnection);
}

void DocumentWindow::giveFocusBack() {
    if (m_work.busy || !m_busyKeyboard.watching)
        return; // the next operation began, and its end gives it back; or it is back already
    qApp->removeEventFilter(this);
    const BusyKeyboard busy = std::exchange(m_busyKeyboard, {});
    if (busy.placedByUser)
        return;
    QWidget* had = busy.had;
    const bool takes = had && had->isVisible() && had->isEnabled() && had->focusPolicy() != Qt::NoFocus;
    (takes ? had : m_controls.preview)->setFocus(Qt::OtherFocusReason);
}

bool DocumentWindow::focusNextPrevChild(bool next) {
    // Qt hands the keyboard of a control switched off (or hidden) to the next control in the
    // chain, one the user never chose: while the work is busy the page holds it instead.
    if (m_busyKeyboard.watching && !m_busyKeyboard.placedByUser) {
        m_controls.preview->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QMainWindow::focusNextPrevChild(next);
}

bool DocumentWindow::eventFilter(QObject* watched, QEvent* event) {
    // A click or key in this window while the work is busy: the keyboard stays where it goes.
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        m_busyKeyboard.placedByUser = true;
    return QMainWindow::eventFilter(watched, event);
}

PhotoTableModel& photoTable(const DocumentWindow& window) {
    QListView* table = window.m_controls.table;
    if (auto* model = qobject_cast<PhotoTableModel*>(table->model()))
        return *model;
    auto* model = new PhotoTableModel(window.m_work, table);
    table->setModel(model);
    table->setItemDelegate(new PhotoTableRow(table));
    auto& self = const_cast<DocumentWindow&>(window);
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, &self,
                     [&self] { self.tableSelectionChanged(); });
    return *model;
}

void DocumentWindow::tableSelectionChanged() {
    // Our own selection of a row comes back here; only the user's choice selects a photo.
    if (m_selectionSync)
        return;
    QItemSelectionModel* selection = m_controls.table->selectionModel();
    const QModelIndexList rows = selection->selectedRows();
    const qint64 row = rows.isEmpty() ? -1 : rows.first().row();
    m_work.selectPhoto(row);
    if (row == m_work.selectedPhoto)
        return;
    // A refused choice (a busy work, a cleared list) must not stay highlighted: commands act
    // on the work's selection, so the list shows that one again.
    m_selectionSync = true;
    if (m_work.hasSelection())
        selection->setCurrentIndex(photoTable(*this).index(int(m_work.selectedPhoto)),
                                   QItemSelectionModel::ClearAndSelect);
    else
        selection->clearSelection();
    m_selectionSync = false;
}
