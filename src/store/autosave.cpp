// The recovery record of a work: what it holds, and when it is written.
#include "editor/controller.h"

#include "store/manifest.h"
#include "store/recovery.h"
#include "store/recoverywriter.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int autosaveDelayMs = 350;
// A steady stream of changes is still written this long after its first change at the latest.
constexpr int autosaveLatestMs = 1000;

// Stops the pending write; the timer goes on a later turn, as it may be the one calling.
void dropTimer(QTimer*& timer) {
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

QString autosaveFailure(const Error& error) {
    return QStringLiteral("Otomatik kayıt yapılamadı: ") + error.description();
}

} // namespace

RecoveryWriter& Controller::recoveryWriter() {
    if (!m_recoveryWriter)
        m_recoveryWriter = std::make_shared<RecoveryWriter>(sessionDirectory());
    return *m_recoveryWriter;
}

QByteArray Controller::recoveryData() {
    RecoveryRecord record;
    record.session = sessionID;
    record.project = manifest();
    record.projectPath = projectURL;
    record.savedFingerprint = savedFingerprint;
    record.updated = QDateTime::currentDateTimeUtc();
    return record.encoded();
}

void Controller::documentChanged() {
    // Applying stored state is not a change; a closed work records nothing more.
    if (restoring || closed)
        return;
    updateDocumentUI();
    // The first change that no write holds yet sets the latest moment for one.
    if (!autosaveTimer || !autosaveTimer->isActive())
        autosaveDeadline.setRemainingTime(autosaveLatestMs);
    dropTimer(autosaveTimer);
    autosaveTimer = new QTimer(this);
    autosaveTimer->setSingleShot(true);
    autosaveTimer->setInterval(int(std::min<qint64>(autosaveDelayMs, autosaveDeadline.remainingTime())));
    QTimer* timer = autosaveTimer;
    connect(timer, &QTimer::timeout, this, [this, timer] {
        // The record waits while a dialog runs, as the user's answer may still change the work.
        if (QApplication::activeModalWidget()) {
            timer->start(autosaveDelayMs);
            return;
        }
        writeRecovery();
    });
    timer->start();
}

void Controller::writeRecovery() {
    if (closed || restoring)
        return;
    QByteArray bytes;
    try {
        bytes = recoveryData();
    } catch (const Error& error) {
        reportAutosaveError(error);
        return;
    }
    recoveryWriter().submit(bytes, [work = QPointer<Controller>(this)](const std::optional<Error>& failure) {
        if (!work || work->closed)
            return;
        work->lastAutosaveError = failure;
        work->updateDocumentUI();
        if (failure)
            work->status->setText(autosaveFailure(*failure));
    });
}

void Controller::flushRecovery() {
    // The flush takes the place of a pending write.
    dropTimer(autosaveTimer);
    RecoveryWriter& writer = recoveryWriter();
    writer.flush(recoveryData());
    lastAutosaveError.reset();
    updateDocumentUI();
}

void Controller::reportAutosaveError(const Error& error) {
    lastAutosaveError = error;
    status->setText(autosaveFailure(error));
    updateDocumentUI();
}
