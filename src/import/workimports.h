#pragma once

#include "core/error.h"
#include "core/photo.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class ImportReader;
class OriginalDownload;
class Work;
class WorkFiles;
struct LocalResult;
struct PhotoRequest;
struct PrintJob;

// How photos enter one work: local files, the clipboard and browser jobs with their
// downloads. A child of its work, made with it; it speaks to the user through the work's
// status and warnings and through the dialog and panel seams. Main thread only.
class WorkImports : public QObject {
    Q_OBJECT

public:
    // Makes a new work (with its services and window) in the application, in the given
    // session's folder when one is given; null when there is none to make (no application).
    using NewWork = std::function<WorkImports*(const std::optional<QUuid>& session)>;

    WorkImports(Work& work, WorkFiles& files);
    ~WorkImports() override;

    // The import service made for `work`; null when it has none.
    static WorkImports* of(const Work& work);
    Work& work() const { return m_work; }
    WorkFiles& files() const { return m_files; }

    // Where an import that cannot go into this work goes; set by the application.
    static void setNewWork(NewWork newWork);

    // ---- Local files and the clipboard ----
    bool canStartImport();
    void addFiles();
    void appendFiles();
    void choosePhotos(bool append);
    void addLocal(const QStringList& files, qint64 index, const QStringList& failures);
    // Records the import as one step and ends it once its recovery record is on the disk: the
    // work stops being busy, then `report` tells the user.
    void finishImport(std::function<void()> report);
    void pastePhoto();
    // Removes pasted images left in "Clipboard" by an earlier run; no import of this run uses them.
    static void removeLeftoverPastes();

    // ---- Browser jobs ----
    // The job file leaves the inbox only once the job's photos are in the work.
    void readJob(const QString& jobFile, bool append, std::function<void(bool)> completion = {});
    // Puts back into the inbox the jobs that an earlier run took but never finished.
    static void returnUnfinishedJobs();
    // Stops the running job, if any, before its photos are all in (a quit that nobody watches):
    // its download and its question count for nothing, the work goes back to what it was before
    // the job, and the job file back into the inbox, whole, for the next start.
    void stopJob();
    // The indexes of the job's photos that none of `works` holds: a job given back after a kill
    // brings only the photos that had not arrived. A job's photo is known by the identity it
    // takes in a work, made from the job's file name and its place in the job.
    static QList<qsizetype> photosNotInAWork(const QString& jobFile, const PrintJob& job,
                                             const QList<Work*>& works);
    // Failures: the request's index and its line, in job order.
    void downloadJob(const PrintJob& job, qint64 index, const QList<std::pair<qint64, QString>>& failures);
    // `id` is the identity the photo takes in the work.
    void offerDownloadedPreview(const PhotoRequest& request, const QUuid& id, const Error& sourceError,
                                std::function<void(bool)> completion);
    void decodeDownloadedPhoto(const std::variant<QByteArray, Error>& result, const QString& title,
                               const QUuid& id,
                               std::function<void(const std::variant<Photo, Error>&)> completion);
    void choosePhotoAlternative(const PhotoRequest& request, const std::optional<Photo>& preview,
                                const Error& sourceError, std::function<void(bool)> completion);

    // The running download, if any; dropping it cancels it.
    const std::shared_ptr<OriginalDownload>& download() const { return m_download; }
    // The work as it stood before the running import; absent when none runs.
    const std::optional<DocumentSnapshot>& importBefore() const { return m_importBefore; }

private:
    // A new work from the factory the application installed; null when there is none.
    static WorkImports* newWork();
    // Remembers the work as it stands, so the whole import becomes one undo step.
    void takeSnapshot();
    // Takes settings for the import and shows them.
    void takeSettings(const PageSettings& settings);
    // Marks the work busy and starts reading `files` into it one after another.
    void startLocal(const QStringList& files);
    void takeLocalResult(const QStringList& files, qint64 index, QStringList failures, LocalResult result);
    // The local import has ended or stopped: its readers go, and so does its pasted image, whose
    // photo is a copy in the work's own folder by now.
    void endLocal();

    Work& m_work;
    WorkFiles& m_files;
    std::optional<DocumentSnapshot> m_importBefore;
    std::function<void(bool)> m_importCompletion; // empty when no import runs
    std::shared_ptr<OriginalDownload> m_download;
    std::shared_ptr<ImportReader> m_localReader; // reads the running local import's files ahead
    QString m_pastedFile;                        // the running import's pasted image in "Clipboard", if any
    QString m_takenJob;                          // the running job's file, set aside in "Jobs"
    qint64 m_jobRun = 0; // counts the jobs started and stopped: a stopped job's steps drop themselves
    QList<QUuid> m_jobPhotos;                    // the identities of the running job's photos
};
