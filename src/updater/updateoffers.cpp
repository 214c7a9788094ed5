/*
 * Filters update offers and shows each accepted one through the shared updater, on that object's
 * thread.
 */
#include "updater/updateoffers.h"

#include "updater/autoupdater.h"

#include <QCoreApplication>
#include <QThread>

void UpdateOffers::handleUpdateIfNeeded(const std::optional<UpdatePayload>& payload) {
    if (!payload || !payload->available || !payload->version || !payload->downloadUrl || !payload->sha256)
        return;
    const bool mandatory = payload->mandatory.value_or(false);
    // A mandatory offer is shown every time; an optional one only when its version differs from
    // the last one prompted.
    if (!mandatory && updatePromptedVersion == payload->version)
        return;
    updatePromptedVersion = payload->version;

    const auto show = [&payload, mandatory] {
        AutoUpdater::shared().promptAndInstall(*payload->version, *payload->downloadUrl, *payload->sha256,
                                               payload->releaseNotes.value_or(QString()), mandatory);
    };
    AutoUpdater& updater = AutoUpdater::shared();
    // A blocking queued call from the updater's own thread would deadlock, so that case calls
    // directly; blocking elsewhere keeps the captured payload reference alive until show returns.
    if (QThread::currentThread() == updater.thread())
        show();
    else
        QMetaObject::invokeMethod(&updater, show, Qt::BlockingQueuedConnection);
}
