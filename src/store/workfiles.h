#pragma once

#include "core/error.h"
#include "store/manifest.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QWidget;
class RecoveryWriter;
class Work;
struct RecoveryRecord;

// What a work stores as a project: its settings, photos, selection and page.
ProjectManifest manifest(const Work& work, const std::optional<QString>& title = std::nullopt);
// Whether the work differs from what was last saved (or opened) as its project.
bool isDirty(const Work& work);
// The name a work takes when it is saved as `bundle`.
QString bundleTitle(const QString& bundle);

// What a save writes: the work as it stands, and the image file of each photo by its id.
struct SavedState {
    ProjectManifest manifest;
    QHash<QUuid, QString> sources;
};
SavedState savedState(const Work& work);

// The files of one work: its recovery record, written shortly after every edit; saving it as a
// project; opening a project or a recovery record into it; and closing it. A child of its work,
// made with it; it speaks to the user through the work's status and warnings and through the
// dialog and panel seams. Main thread only.
class WorkFiles : public QObject {
    Q_OBJECT

public:
    explicit WorkFiles(Work& work);
    ~WorkFiles() override;

    // The file service made for `work`; null when it has none.
    static WorkFiles* of(const Work& work);
    Work& work() const { return m_work; }

    // ---- Recovery records ----
    RecoveryWriter& recoveryWriter(); // created on first use
    QByteArray recoveryData();
    void writeRecovery();
    void flushRecovery(); // throws; waits for the disk
    // The same without waiting: `then` runs on the main thread once the record is on the disk,
    // or its failure reported; never when the work closed meanwhile.
    void flushRecoveryThen(std::function<void()> then);
    void reportAutosaveError(const Error& error);
    const std::optional<Error>& lastAutosaveError() const { return m_lastAutosaveError; }

    // The window that shows the work: the questions of its saves are asked in front of it.
    void setWindow(QWidget* window);

    // ---- Saving ----
    void saveDocument();
    void saveDocumentAs();
    void saveProject(bool asNew, std::function<void(bool)> completion);
    QString libraryDestination(const QString& name); // throws
    // Saves `state` (the work as it stands when none is given) as the bundle `destination`.
    void writeProject(const QString& destination, std::function<void(bool)> completion,
                      std::optional<SavedState> state = std::nullopt);

    // ---- Opening ----
    void loadProject(const QString& bundle, std::function<void(bool)> completion = {});
    void restoreRecovery(const RecoveryRecord& record, std::function<void(bool)> completion = {});
    // The status line of a record restored as a work never saved, beside the bundle it named;
    // `reason` ends the sentence with what keeps the bundle from it.
    static QString restoredBesideText(const QString& bundle, const QString& reason);

    // ---- Closing ----
    // Answers a close of the work's window: true once the work has agreed; otherwise it asks
    // and, on yes, closeWindowRequested() follows.
    bool approveClose();
    // The window has closed: the work's last steps, then the work's closingFinished().
    void windowClosed();
    // Whether the work may close; a changed one is saved first, or, when it may not save (or its
    // bundle lies outside the library), keeps its recovery record. `unattended` (a quit nobody
    // watches): a refused typed value is left out without a warning, a busy work answers once its
    // file operation has ended instead of refusing, and a work that cannot be kept or saved keeps
    // the last record written and agrees.
    void requestClose(std::function<void(bool)> completion, bool maySave = true, bool unattended = false);
    void finishClosing();
    // Asks first, in front of `window` (the active window when none is given).
    void deleteCurrentDraft(QWidget* window = nullptr);
    bool recoveryUnavailable() const { return m_recoveryUnavailable; }
    // A record is being restored into the work: its photos are not in it yet.
    bool restoreRunning() const { return m_restoreRunning; }
    bool keepsRecovery() const { return m_keepRecovery; }
    void setKeepsRecovery(bool keep) { m_keepRecovery = keep; }
    // Whether the next close of the window goes through without asking.
    bool closeApproved() const { return m_closeApproved; }
    void setCloseApproved(bool approved) { m_closeApproved = approved; }
    bool autosavePending() const; // a recovery write is scheduled

signals:
    // The work may close: its window closes itself on a later turn.
    void closeWindowRequested();
    // The work has closed (closed is set): whatever still runs for it stops now.
    void workClosed();

private:
    void documentChanged();
    // Whether the bundle on the disk is still the work's, and may be written over: gone, or
    // holding the state the work was tied to. Read on a worker while the work is busy; `then`
    // gets the answer on the main thread.
    void checkBundle(std::function<void(bool)> then);
    // The close-time save of a work without a bundle: into the library under its own name.
    void saveIntoLibrary(SavedState state, bool unattended, std::function<void(bool)> completion);
    void refuseClose(bool unattended, const std::function<void(bool)>& completion);
    // Hands the record to the serial writer; `then`, if any, runs once it is on the disk or its
    // failure reported, unless the work closed meanwhile.
    void submitRecovery(std::function<void()> then);

    Work& m_work;
    QPointer<QWidget> m_window;
    std::shared_ptr<RecoveryWriter> m_recoveryWriter;
    QTimer* m_autosaveTimer = nullptr; // the pending one-shot recovery write
    QDeadlineTimer m_autosaveDeadline; // the latest moment for the pending recovery write
    std::optional<Error> m_lastAutosaveError;
    bool m_closeApproved = false;
    bool m_keepRecovery = false;
    bool m_recoveryUnavailable = false;
    bool m_restoreRunning = false;
};
