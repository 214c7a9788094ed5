// Selecting a photo and turning pages are not edits: no undo step, no change notice.
#include "editor/controller.h"

#include "editor/pagecanvas.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <algorithm>

namespace {

void selectRow(QListView* table, qint64 row) {
    QAbstractItemModel* model = table->model();
    const QModelIndex index = model ? model->index(int(row), 0) : QModelIndex();
    if (!index.isValid() || !table->selectionModel())
        return;
    table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    table->scrollTo(index);
}

} // namespace

bool Controller::hasSelection() const {
    return selectedPhoto >= 0 && selectedPhoto < photos.size();
}

void Controller::selectPhoto(qint64 index) {
    if (busy || index < 0 || index >= photos.size())
        return;
    selectedPhoto = index;
    page = index / perPage();
    // The table reports the row we select ourselves; that notice must not select again.
    selectionSync = true;
    selectRow(table, index);
    selectionSync = false;
    pageLabel->setText(QString::number(page + 1) + QStringLiteral(" / ") + QString::number(pageCount()));
    updateInspector();
    preview->update();
}

void Controller::previousPage() {
    page = std::max<qint64>(page - 1, 0);
    if (!photos.isEmpty())
        selectedPhoto = page * perPage();
    refresh();
}

void Controller::nextPage() {
    page = std::min(page + 1, pageCount() - 1);
    if (!photos.isEmpty())
        selectedPhoto = page * perPage();
    refresh();
}
