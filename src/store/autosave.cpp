// The recovery record of a work: what it holds, and when it is written.
#include "store/workfiles.h"

#include "editor/work.h"
#include "store/manifest.h"
#include "store/recovery.h"
#include "store/recoverywriter.h"

#include <QApplication>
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

RecoveryWriter& WorkFiles::recoveryWriter() {
    if (!m_recoveryWriter)
        m_recoveryWriter = std::make_shared<RecoveryWriter>(m_work.sessionDirectory());
    return *m_recoveryWriter;
}

QByteArray WorkFiles::recoveryData() {
    RecoveryRecord record;
    record.session = m_work.sessionID;
    record.project = manifest(m_work);
    record.projectPath = m_work.projectPath;
    record.savedFingerprint = m_work.savedFingerprint;
    record.updated = QDateTime::currentDateTimeUtc();
    return record.encoded();
}

// An edit of the work (never while stored state is applied or after it closed).
void WorkFiles::documentChanged() {
    // The first change that no write holds yet sets the latest moment for one.
    if (!autosavePending())
        m_autosaveDeadline.setRemainingTime(autosaveLatestMs);
    dropTimer(m_autosaveTimer);
    m_autosaveTimer = new QTimer(this);
    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(int(std::min<qint64>(autosaveDelayMs, m_autosaveDeadline.remainingTime())));
    QTimer* timer = m_autosaveTimer;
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

void WorkFiles::writeRecovery() {
    if (m_work.closed || m_work.restoring)
        return;
    submitRecovery({});
}

void WorkFiles::flushRecovery() {
    // The flush takes the place of a pending write.
    dropTimer(m_autosaveTimer);
    RecoveryWriter& writer = recoveryWriter();
    writer.flush(recoveryData());
    m_lastAutosaveError.reset();
    m_work.announceDocumentState();
}

void WorkFiles::flushRecoveryThen(std::function<void()> then) {
    dropTimer(m_autosaveTimer);
    submitRecovery(std::move(then));
}

void WorkFiles::submitRecovery(std::function<void()> then) {
    QByteArray bytes;
    try {
        bytes = recoveryData();
    } catch (const Error& error) {
        reportAutosaveError(error);
        if (then)
            then();
        return;
    }
    recoveryWriter().submit(bytes, [files = QPointer<WorkFiles>(this),
                                    then = std::move(then)](const std::optional<Error>& failure) {
        if (!files || files->m_work.closed)
            return;
        if (failure) {
            files->reportAutosaveError(*failure);
        } else {
            files->m_lastAutosaveError.reset();
            files->m_work.announceDocumentState();
        }
        if (then)
            then();
    });
}

void WorkFiles::reportAutosaveError(const Error& error) {
    m_lastAutosaveError = error;
    m_work.setStatus(autosaveFailure(error));
    m_work.announceDocumentState();
}
