// Closing a work: whether it may close, what it keeps, its last steps, and deleting a draft.
#include "editor/controller.h"

#include "platform/dialogs.h"
#include "platform/trash.h"
#include "store/fileops.h"
#include "store/library.h"
#include "store/recoverywriter.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QTimer>

namespace {

void closeWindow(Controller& work) {
    // On a later turn: the close event that asked is still being answered.
    if (work.window)
        QMetaObject::invokeMethod(work.window.get(), &QWidget::close, Qt::QueuedConnection);
}

} // namespace

// The window's close event: granted once the work has agreed; otherwise the event is refused
// and the window is closed again when the work's answer is yes.
bool Controller::windowShouldClose() {
    if (closeApproved)
        return true;
    requestClose([this](bool approved) {
        if (!approved)
            return;
        closeApproved = true;
        closeWindow(*this);
    });
    return false;
}

void Controller::windowWillClose() {
    finishClosing();
    emit closingFinished();
}

void Controller::requestClose(std::function<void(bool)> completion) {
    if (recoveryUnavailable) {
        keepRecovery = true;
        completion(true);
        return;
    }
    if (busy) {
        show(QStringLiteral("Dosya işlemi sürüyor. Tamamlanınca çalışmayı kapatabilirsiniz."));
        completion(false);
        return;
    }
    if (!isDirty()) {
        keepRecovery = false;
        completion(true);
        return;
    }
    const QString refused = QStringLiteral("Çalışma korunamadı. Pencere açık bırakıldı.");
    try {
        flushRecovery();
    } catch (const Error& error) {
        reportAutosaveError(error);
        show(refused);
        completion(false);
        return;
    }
    keepRecovery = true;
    if (projectURL && !inLibrary(*projectURL)) {
        // A bundle the user placed elsewhere is never written unasked; the record keeps the work.
        completion(true);
        return;
    }
    QString target;
    try {
        target = projectURL ? *projectURL : libraryDestination(documentName);
    } catch (const Error& error) {
        reportAutosaveError(error);
        show(refused);
        completion(false);
        return;
    }
    writeProject(target, [this, completion = std::move(completion)](bool saved) {
        if (saved)
            keepRecovery = false;
        completion(saved);
    });
}

void Controller::finishClosing() {
    if (closed)
        return;
    if (keepRecovery && !recoveryUnavailable) {
        try {
            flushRecovery();
        } catch (const Error&) {
            // Closing always completes; the last written record stays.
        }
    }
    if (autosaveTimer) {
        autosaveTimer->stop();
        autosaveTimer->deleteLater();
        autosaveTimer = nullptr;
    }
    recoveryWriter().drain();
    closed = true;
    // Dropping the running download cancels it; its answer never arrives.
    download.reset();
    if (!keepRecovery)
        fileops::removeTree(sessionDirectory());
}

void Controller::deleteCurrentDraft() {
    if (busy || closed)
        return;
    if (projectURL) {
        show(QStringLiteral("Bu iş kaydedilmiş. Silmek için çalışma penceresini kapatıp Kayıtlı işler "
                            "bölümünden Sil’i seç."));
        return;
    }
    dialogs::Alert question{QStringLiteral("Bu işi silmek istediğine emin misin?"),
                            QStringLiteral("“") + documentName +
                                QStringLiteral("” açık çalışmalar listesinden çıkarılacak ve Çöp "
                                               "Sepeti’ne taşınacak."),
                            {QStringLiteral("Vazgeç"), QStringLiteral("Sil")},
                            dialogs::Style::Warning};
    question.escapeButton = 0;
    question.destructiveButton = 1;
    question.window = window.get();
    const int answer = dialogs::ask(question);
    if (answer != 1)
        return;
    const QString failed = QStringLiteral("Çalışma silinemedi: ");
    if (!recoveryUnavailable) {
        try {
            flushRecovery();
        } catch (const Error& error) {
            show(failed + error.description());
            return;
        }
    }
    recoveryWriter().drain();
    try {
        moveToTrash(sessionDirectory());
    } catch (const Error& error) {
        show(failed + error.description());
        return;
    }
    keepRecovery = false;
    closeApproved = true;
    closeWindow(*this);
}
