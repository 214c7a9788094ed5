#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class Work;

// The rows of a work's photo list, read straight from its photos. The list does not follow
// the photos by itself: its window reloads it whenever the list or a row has changed. A reload
// tells the list only what changed, so a photo added below the visible rows repaints nothing
// of them.
class PhotoTableModel : public QAbstractListModel {
    Q_OBJECT

public:
    PhotoTableModel(Work& work, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void reload();
    void reloadRow(qint64 row);

private:
    // What a row shows: its texts and its thumbnail.
    struct Shown {
        QString text;
        qint64 thumbnail = 0;
        bool operator==(const Shown&) const = default;
    };
    Shown shownRow(qint64 row) const;

    QPointer<Work> m_work;
    QList<Shown> m_shown; // the rows the list was last told of
};
