/*
 * Serves the photo list's rows from the work's photos and caches each row's text and thumbnail
 * key. The cache lets reload compare rows and signal only the ones that changed. data reads the
 * live photos while rowCount counts the cache, and the cache changes only through reload or
 * reloadRow.
 */
#include "editor/phototable.h"

#include "editor/work.h"
#include "look/photorow.h"

PhotoTableModel::PhotoTableModel(Work& work, QObject* parent)
    : QAbstractListModel(parent), m_work(&work) {}

int PhotoTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant PhotoTableModel::data(const QModelIndex& index, int role) const {
    // The view may still ask for a row the photos no longer have before the next reload.
    if (!m_work || !index.isValid() || index.row() >= m_work->photos.size())
        return {};
    return PhotoRow(m_work->photos.at(index.row()), index.row()).data(role);
}

PhotoTableModel::Shown PhotoTableModel::shownRow(qint64 row) const {
    const Photo& photo = m_work->photos.at(row);
    return {PhotoRow(photo, row).data(Qt::AccessibleTextRole).toString(), photo.preview.cacheKey()};
}

void PhotoTableModel::reload() {
    const qint64 count = m_work ? m_work->photos.size() : 0;
    // A shorter list resets the whole model instead of removing rows, because the cache cannot
    // tell which rows went.
    if (count < m_shown.size()) {
        beginResetModel();
        m_shown.clear();
        for (qint64 row = 0; row < count; ++row)
            m_shown.append(shownRow(row));
        endResetModel();
        return;
    }
    qint64 firstChanged = -1, lastChanged = -1;
    for (qint64 row = 0; row < m_shown.size(); ++row) {
        Shown now = shownRow(row);
        if (now == m_shown[row])
            continue;
        m_shown[row] = std::move(now);
        if (firstChanged < 0)
            firstChanged = row;
        lastChanged = row;
    }
    // A single dataChanged covers the span from the first to the last changed row. For example, if
    // rows 2 and 7 changed, rows 2–7 are signalled.
    if (firstChanged >= 0)
        emit dataChanged(index(int(firstChanged)), index(int(lastChanged)));
    // Photos beyond the cached rows are announced as rows inserted at the end.
    if (count > m_shown.size()) {
        beginInsertRows({}, int(m_shown.size()), int(count - 1));
        for (qint64 row = m_shown.size(); row < count; ++row)
            m_shown.append(shownRow(row));
        endInsertRows();
    }
}

void PhotoTableModel::reloadRow(qint64 row) {
    if (row >= 0 && row < rowCount() && m_work && row < m_work->photos.size()) {
        m_shown[row] = shownRow(row);
        const QModelIndex changed = index(int(row));
        emit dataChanged(changed, changed);
    }
}
