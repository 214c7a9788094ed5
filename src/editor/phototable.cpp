#include "editor/phototable.h"

#include "editor/controller.h"
#include "look/photorow.h"

#include <QItemSelectionModel>
#include <QListView>

PhotoTableModel::PhotoTableModel(Controller& work, QObject* parent)
    : QAbstractListModel(parent), mWork(&work) {}

int PhotoTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(mShown.size());
}

QVariant PhotoTableModel::data(const QModelIndex& index, int role) const {
    // The view may still ask for a row the photos no longer have before the next reload.
    if (!mWork || !index.isValid() || index.row() >= mWork->photos.size())
        return {};
    return PhotoRow(mWork->photos.at(index.row()), index.row()).data(role);
}

PhotoTableModel::Shown PhotoTableModel::shownRow(qint64 row) const {
    const Photo& photo = mWork->photos.at(row);
    return {PhotoRow(photo, row).data(Qt::AccessibleTextRole).toString(), photo.preview.cacheKey()};
}

void PhotoTableModel::reload() {
    const qint64 count = mWork ? mWork->numberOfRowsInTableView() : 0;
    if (count < mShown.size()) {
        beginResetModel();
        mShown.clear();
        for (qint64 row = 0; row < count; ++row)
            mShown.append(shownRow(row));
        endResetModel();
        return;
    }
    qint64 firstChanged = -1, lastChanged = -1;
    for (qint64 row = 0; row < mShown.size(); ++row) {
        Shown now = shownRow(row);
        if (now == mShown[row])
            continue;
        mShown[row] = std::move(now);
        if (firstChanged < 0)
            firstChanged = row;
        lastChanged = row;
    }
    if (firstChanged >= 0)
        emit dataChanged(index(int(firstChanged)), index(int(lastChanged)));
    if (count > mShown.size()) {
        beginInsertRows({}, int(mShown.size()), int(count - 1));
        for (qint64 row = mShown.size(); row < count; ++row)
            mShown.append(shownRow(row));
        endInsertRows();
    }
}

void PhotoTableModel::reloadRow(qint64 row) {
    if (row >= 0 && row < rowCount() && mWork && row < mWork->photos.size()) {
        mShown[row] = shownRow(row);
        const QModelIndex changed = index(int(row));
        emit dataChanged(changed, changed);
    }
}

PhotoTableModel& photoTable(Controller& work) {
    QListView* table = work.table;
    if (auto* model = qobject_cast<PhotoTableModel*>(table->model()))
        return *model;
    auto* model = new PhotoTableModel(work, table);
    table->setModel(model);
    table->setItemDelegate(new PhotoTableRow(table));
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, &work,
                     [&work] { work.tableViewSelectionDidChange(); });
    return *model;
}

qint64 Controller::numberOfRowsInTableView() const {
    return photos.size();
}

void Controller::tableViewSelectionDidChange() {
    // Our own selection of a row comes back here; only the user's choice selects a photo.
    if (selectionSync)
        return;
    QItemSelectionModel* selection = table->selectionModel();
    const QModelIndexList rows = selection->selectedRows();
    const qint64 row = rows.isEmpty() ? -1 : rows.first().row();
    selectPhoto(row);
    if (row == selectedPhoto)
        return;
    // A refused choice (a busy work, a cleared list) must not stay highlighted: commands act
    // on the work's selection, so the list shows that one again.
    selectionSync = true;
    if (hasSelection())
        selection->setCurrentIndex(photoTable(*this).index(int(selectedPhoto)),
                                   QItemSelectionModel::ClearAndSelect);
    else
        selection->clearSelection();
    selectionSync = false;
}
