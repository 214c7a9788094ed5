#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class DocumentWindow;
class InstanceChannel;
class QSessionManager;
class QTimer;
class QWidget;
class Work;
struct CaptureDesktop;
struct RunningApplication;

// The application itself: owns every open work with its services and its window, the
// single-instance lock and the inbox timer. main() creates the one instance and keeps it for the
// life of the process. Main thread only.
class Workspace : public QObject {
    Q_OBJECT

public:
    explicit Workspace(QObject* parent = nullptr);
    ~Workspace() override;

    QList<Work*> documents;       // the open works in creation order; children of the workspace
    bool testing = false;         // a check-mode argument was given at launch
    bool checkRun = false;        // a check runs: quitting saves no work, a changed one keeps its record
    QPointer<Work> checkWork;     // the first work of a check-mode launch: it takes the check arguments
    bool incoming = false;        // a browser job or a messaging capture is being taken in
    bool terminating = false;     // a quit request is being negotiated
    bool launched = false;        // the single-instance lock was taken; never cleared
    QStringList deferredFiles;    // paths handed over before launch finished

    // ---- start-up and single instance ----
    void launch();
    bool reopen();
    void offerRecovery();
    // The document checks on the work and the works that the checks open beside it; they
    // report in the folder and in the work's status line.
    void runDocumentChecks(Work& work, const QString& folder);
    // Asks whether to restore `count` earlier works; true for "Çalışmaları geri yükle".
    static bool askToRestore(qsizetype count);

    // ---- works, pickers and menus ----
    Work* active() const;
    // The active work is being left for another: what was typed in it and not yet applied goes in.
    void leaveActive();
    // A new work with its services and its window, in the given session's folder when one is
    // given (under `folderName` when its folder is not named by the session's upper-case text).
    Work* newDocument(const std::optional<QUuid>& session = std::nullopt, const QString& folderName = {});
    // The work's window, kept after it closes; null when it has none.
    DocumentWindow* windowOf(const Work& work) const;
    void activate(const QUuid& session);
    void refreshPickers();
    void documentClosed(Work* work);
    void installMenu();
    void menuNew();
    void menuOpen();
    void menuSaved();
    void menuSave();
    void menuSaveAs();
    void menuPastePhoto();
    void menuAdd();
    void menuPrint();
    void menuUndo();
    void menuRedo();
    void menuClose();

    // ---- browser job inbox ----
    void scanInbox();
    void inboxChanged();

    // ---- opening projects ----
    void openFiles(const QStringList& paths); // files handed over by the system
    void openProject(const QString& bundle);
    void chooseProject();
    void chooseSavedWork();

    // ---- quitting ----
    enum class QuitReply { Cancel, Now, Later };
    void terminate(); // a quit request: the menu's, or the launch's own
    // A quit sent by a signal, which nobody watches: open questions are cancelled, the works
    // are asked without alerts, and a busy work is waited for.
    void quitOnSignal();
    QuitReply askToQuit();
    void confirmQuit(qint64 index); // asks the work at `index`, then the ones after it
    void answerQuit(bool quit);
    void shutDown();
    // The desktop session asks for the open works to be made safe before it ends.
    void commitData(QSessionManager& manager);

signals:
    // The answer to the last quit request: true when the application goes on to terminate.
    void quitAnswered(bool quit);

public:
    // ---- messaging-app capture ----
    void installWhatsAppHotkey();
    void refreshWhatsAppHotkey();
    void captureWhatsApp();
    void sendWhatsAppCopy(const RunningApplication& app, Work* work);
    // The desktop the capture talks to; when set before the launch it replaces the real one.
    std::unique_ptr<CaptureDesktop> captureDesktop;
    // The paste that ends a capture; empty runs the work's clipboard import.
    std::function<void(Work&)> capturePaste;

private:
    // The work's session folder, its window with the menus, the saved state it starts from, and
    // in check mode the check arguments; without a session folder the application quits.
    void openWindow(Work& work);
    // The newest window on screen, which the next new window steps away from.
    QWidget* newestWindow() const;
    // True once the lock at `path` is ours, false while another instance holds it; any other
    // failure throws.
    bool takeLock(const QString& path);
    void releaseLock();
    // The session folders that works of earlier runs left without a record go, in the
    // background; only a start that holds the lock may do it.
    void removeUnrecordedSessions();
    // The session folders of the works open in this process, in every workspace.
    static QSet<QString> heldSessionFolders();
    void startInboxTimer();
    // Hands the job file to a work, asking the user where it goes when needed; `key` names the
    // file as it is now.
    void takeJob(const QString& path, const QString& key);
    void reportCaptureUnavailable();
    void bringCaptureForward();

    bool m_unattendedQuit = false;        // the quit under way came by a signal
    int m_lockFile = -1;                  // descriptor of the open "workspace.lock"; -1 = none
    QTimer* m_inboxTimer = nullptr;       // the repeating inbox timer, owned by this object
    qint64 m_serial = 0;                  // running number of new work names
    QString m_pickerSignature;            // content last given to the work pickers
    InstanceChannel* m_channel = nullptr; // the session-bus side of single instance
    bool m_transferHandler = false;       // the hot key's presses reach captureWhatsApp
    bool m_transferHotkey = false;        // Control+Shift+Y is taken from the desktop
    // What the inbox learnt of a job file that is still there, by its name, size and date; a
    // file is not read again until it changes.
    struct JobNote {
        enum Kind {
            Refused,  // a work refused it: the next scan asks where it goes again
            Stuck,    // refused in an inbox that takes no changes: taken up again once it does
            Unmovable // failed or declined, and cannot be set aside: only that is tried again
        } kind;
        qsizetype photos = 0; // of a refused job, for the question
    };
    std::map<QString, JobNote> m_jobNotes;
    // The windows of the works; each goes before its work does.
    std::map<const Work*, std::unique_ptr<DocumentWindow>> m_windows;
};
