#pragma once

#include "core/error.h"
#include "core/photo.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The background step of a local import for one file: the size test, the copy into the work's
// image folder and the reading of that copy. Safe on any thread.
struct LocalResult {
    std::optional<Photo> photo;
    std::optional<Error> error;
    QString copy; // the copy this step made, if any
};
LocalResult readLocalFile(const QString& source, const QString& folder);

// Reads the files of one local import on worker threads, a few ahead of the file the work is
// taking, and hands the results over on the main thread strictly in list order. A result that
// is never taken (the reader discarded, the work closed) has its copy deleted.
class ImportReader : public QObject {
    Q_OBJECT

public:
    // A reader whose files before `first` are taken already. Letting go of the last reference
    // discards it at once and deletes it on a later turn, so a callback may let go of it.
    static std::shared_ptr<ImportReader> create(QStringList files, QString folder, qint64 first);
    ~ImportReader() override;

    const QStringList& files() const { return m_files; }

    // Calls `ready` on the main thread, on a later turn of the event loop, with file `index`'s
    // result. One request at a time, in increasing order.
    void take(qint64 index, std::function<void(LocalResult)> ready);

private:
    struct Shared;

    ImportReader(QStringList files, QString folder, qint64 first);
    void discard();
    void startAhead();
    void deliver();

    QStringList m_files;
    QString m_folder;
    qint64 m_started; // files handed to the workers so far
    qint64 m_wanted = -1;
    std::function<void(LocalResult)> m_ready;
    std::shared_ptr<Shared> m_shared;
};
