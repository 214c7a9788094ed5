// Quitting: the works are asked one by one before the answer is given, and the last steps
// before the process ends.
#include "app/workspace.h"
#include "editor/printing.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "platform/dialogs.h"
#include "store/workfiles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>

void Workspace::terminate() {
    const QuitReply reply = askToQuit();
    if (reply == QuitReply::Now)
        answerQuit(true);
}

void Workspace::quitOnSignal() {
    m_unattendedQuit = true; // a walk already under way goes on without asking anyone either
    // A job's downloads stop before its open question is answered, so that answer takes nothing
    // from the job: it waits in the inbox for the next start.
    for (Work* work : std::as_const(documents)) {
        if (WorkImports* imports = WorkImports::of(*work))
            imports->stopJob();
    }
    dialogs::setUnattended(true);
    terminate();
}

Workspace::QuitReply Workspace::askToQuit() {
    if (terminating)
        return QuitReply::Cancel; // the walk under way goes on
    terminating = true;
    QMetaObject::invokeMethod(
        this, [this] { confirmQuit(0); }, Qt::QueuedConnection);
    return QuitReply::Later;
}

void Workspace::confirmQuit(qint64 index) {
    if (printRunning()) {
        // The event loop turns inside a print: its work and photos stay until it is over.
        afterPrinting(this, [this, index] { confirmQuit(index); });
        return;
    }
    if (index < documents.size()) {
        const auto answered = [this, index](bool approved) {
            if (approved) {
                confirmQuit(index + 1);
                return;
            }
            if (m_unattendedQuit) {
                // Refused while it was asked with a question on screen, before the signal came: an
                // unattended close never refuses, so the work is asked again that way.
                QMetaObject::invokeMethod(
                    this, [this, index] { confirmQuit(index); }, Qt::QueuedConnection);
                return;
            }
            terminating = false;
            answerQuit(false);
        };
        // Ending a check run puts nothing more into the library than the check saved there.
        WorkFiles::of(*documents.at(index))->requestClose(answered, !checkRun, m_unattendedQuit);
        return;
    }
    // A work that changed after it was asked is asked again.
    for (qint64 i = 0; i < documents.size(); ++i) {
        if (!WorkFiles::of(*documents.at(i))->keepsRecovery() && isDirty(*documents.at(i))) {
            confirmQuit(i);
            return;
        }
    }
    answerQuit(true);
}

void Workspace::answerQuit(bool quit) {
    emit quitAnswered(quit);
    if (!quit)
        return;
    shutDown();
    QCoreApplication::exit(0);
}

void Workspace::shutDown() {
    if (m_inboxTimer)
        m_inboxTimer->stop();
    for (Work* work : std::as_const(documents))
        WorkFiles::of(*work)->finishClosing();
    releaseLock(); // the file itself stays
}

void Workspace::commitData(QSessionManager& manager) {
    // The desktop session is ending: the same walk as a quit, answered before the session goes on.
    if (terminating)
        return;
    if (printRunning()) {
        // The print runs below this call and cannot end before it returns, so the walk, which
        // waits for it, cannot run here: the print refuses the session's end as a busy work does.
        if (manager.allowsInteraction())
            manager.cancel();
        return;
    }
    QEventLoop answered;
    bool agreed = false;
    const QMetaObject::Connection connection =
        connect(this, &Workspace::quitAnswered, &answered, [&answered, &agreed](bool quit) {
            agreed = quit;
            answered.quit();
        });
    terminate();
    if (terminating)
        answered.exec();
    disconnect(connection);
    if (!agreed && manager.allowsInteraction())
        manager.cancel();
}
