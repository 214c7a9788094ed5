// Closing a work: whether it may close, what it keeps, its last steps, and deleting a draft.
#include "store/workfiles.h"

#include "editor/work.h"
#include "platform/dialogs.h"
#include "platform/trash.h"
#include "store/fileops.h"
#include "store/library.h"
#include "store/recoverywriter.h"

#include <QTimer>

namespace {

const QString refusedClose = QStringLiteral("Çalışma korunamadı. Pencere açık bırakıldı.");

} // namespace

// The window's close event: granted once the work has agreed; otherwise the event is refused
// and the window is closed again when the work's answer is yes.
bool WorkFiles::approveClose() {
    if (m_closeApproved)
        return true;
    requestClose([this](bool approved) {
        if (!approved)
            return;
        m_closeApproved = true;
        // The window closes on a later turn: the close event that asked is still being answered.
        emit closeWindowRequested();
    });
    return false;
}

void WorkFiles::windowClosed() {
    finishClosing();
    m_work.finishClosed();
}

void WorkFiles::requestClose(std::function<void(bool)> completion, bool maySave, bool unattended) {
    m_work.takeTyping(unattended); // a size still being typed counts as a change
    if (m_recoveryUnavailable) {
        m_keepRecovery = true;
        completion(true);
        return;
    }
    if (m_work.busy && unattended) {
        // Asked again on a later turn, once the operation has finished its own last steps.
        connect(
            &m_work, &Work::busyChanged, this,
            [this, completion = std::move(completion), maySave] { requestClose(completion, maySave, true); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    if (m_work.busy) {
        m_work.warn(QStringLiteral("Dosya işlemi sürüyor. Tamamlanınca çalışmayı kapatabilirsiniz."));
        completion(false);
        return;
    }
    if (!isDirty(m_work)) {
        m_keepRecovery = false;
        completion(true);
        return;
    }
    try {
        flushRecovery();
    } catch (const Error& error) {
        reportAutosaveError(error);
        refuseClose(unattended, completion);
        return;
    }
    m_keepRecovery = true;
    if (!maySave || (m_work.projectPath && !inLibrary(*m_work.projectPath))) {
        // A bundle the user placed elsewhere is never written unasked; the record keeps the work.
        completion(true);
        return;
    }
    // The work as it stands now is what is saved: an edit made while its bundle is looked at,
    // like one made while it saves, stays a change.
    SavedState state = savedState(m_work);
    auto saved = [this, unattended, completion = std::move(completion)](bool done) {
        // An edit made while it saved is only in the record, which then stays; so does a work
        // whose save failed, and a quit nobody watches goes on with it.
        if (done)
            m_keepRecovery = isDirty(m_work);
        completion(done || unattended);
    };
    if (!m_work.projectPath) {
        saveIntoLibrary(std::move(state), unattended, std::move(saved));
        return;
    }
    // A bundle saved since by someone else, or back with another save after it was gone, is not
    // the work's to write over: the work goes into the library beside it, as one never saved.
    checkBundle([this, unattended, state = std::move(state), saved = std::move(saved)](bool ours) mutable {
        if (ours) {
            writeProject(*m_work.projectPath, std::move(saved), std::move(state));
            return;
        }
        m_work.projectPath.reset();
        m_work.savedFingerprint.reset();
        m_work.announceDocumentState();
        writeRecovery(); // its record no longer names the bundle
        saveIntoLibrary(std::move(state), unattended, std::move(saved));
    });
}

// A quit nobody watches never stays on a failure: the work keeps its session folder with the
// last record written, which the next start offers back.
void WorkFiles::refuseClose(bool unattended, const std::function<void(bool)>& completion) {
    if (unattended) {
        m_keepRecovery = true;
        completion(true);
        return;
    }
    m_work.warn(refusedClose);
    completion(false);
}

void WorkFiles::saveIntoLibrary(SavedState state, bool unattended, std::function<void(bool)> completion) {
    QString target;
    try {
        target = libraryDestination(m_work.documentName);
    } catch (const Error& error) {
        reportAutosaveError(error);
        refuseClose(unattended, completion);
        return;
    }
    writeProject(target, std::move(completion), std::move(state));
}

void WorkFiles::finishClosing() {
    if (m_work.closed)
        return;
    if (m_keepRecovery && !m_recoveryUnavailable) {
        try {
            flushRecovery();
        } catch (const Error&) {
            // Closing always completes; the last written record stays.
        }
    }
    if (m_autosaveTimer) {
        m_autosaveTimer->stop();
        m_autosaveTimer->deleteLater();
        m_autosaveTimer = nullptr;
    }
    recoveryWriter().drain();
    m_work.closed = true;
    // What still runs for the work stops now (a running download is dropped, its answer never
    // arrives).
    emit workClosed();
    if (!m_keepRecovery)
        fileops::removeTree(m_work.sessionDirectory());
}

void WorkFiles::deleteCurrentDraft(QWidget* window) {
    if (m_work.busy || m_work.closed)
        return;
    if (m_work.projectPath) {
        m_work.warn(QStringLiteral("Bu iş kaydedilmiş. Silmek için çalışma penceresini kapatıp Kayıtlı işler "
                                   "bölümünden Sil’i seç."));
        return;
    }
    dialogs::Alert question{QStringLiteral("Bu işi silmek istediğine emin misin?"),
                            QStringLiteral("“") + m_work.documentName +
                                QStringLiteral("” açık çalışmalar listesinden çıkarılacak ve Çöp "
                                               "Sepeti’ne taşınacak."),
                            {QStringLiteral("Vazgeç"), QStringLiteral("Sil")},
                            dialogs::Style::Warning};
    question.escapeButton = 0;
    question.destructiveButton = 1;
    question.window = window;
    const int answer = dialogs::ask(question);
    if (answer != 1)
        return;
    const QString failed = QStringLiteral("Çalışma silinemedi: ");
    if (!m_recoveryUnavailable) {
        try {
            flushRecovery();
        } catch (const Error& error) {
            m_work.warn(failed + error.description());
            return;
        }
    }
    recoveryWriter().drain();
    try {
        moveToTrash(m_work.sessionDirectory());
    } catch (const Error& error) {
        m_work.warn(failed + error.description());
        return;
    }
    m_keepRecovery = false;
    m_closeApproved = true;
    emit closeWindowRequested();
}
