// Filling an open work from a project bundle or from its own recovery record.
#include "store/workfiles.h"

#include "editor/work.h"
#include "store/fileops.h"
#include "store/manifest.h"
#include "store/projectstore.h"
#include "store/recovery.h"

#include <QFileInfo>
#include <QFuture>
#include <QUndoStack>
#include <QtConcurrent>
#include <variant>

namespace {

using Loaded = std::variant<std::pair<ProjectManifest, QList<Photo>>, Error>;

// The record's bundle as it is now: absent when the record names none or it is gone.
using BundleNow = std::optional<std::variant<ProjectManifest, Error>>;

struct RestoredRecord {
    QList<Photo> photos;
    BundleNow bundle;
};
using Restored = std::variant<RestoredRecord, Error>;

BundleNow readBundleNow(const RecoveryRecord& record) {
    if (!record.projectPath || !fileops::exists(*record.projectPath))
        return std::nullopt;
    try {
        return ProjectStore::read(*record.projectPath);
    } catch (const Error& error) {
        return error;
    }
}

// Puts a persisted state into the work with its change notices held back.
void applyState(Work& work, const ProjectManifest& manifest, const QList<Photo>& photos) {
    work.restoring = true;
    work.photos = photos;
    work.documentName = manifest.title;
    work.applySettings(manifest.settings);
    work.announceSettings();
    work.page = manifest.page;
    work.selectedPhoto = manifest.selected;
}

// The state a work holds as saved once it has opened a bundle: its manifest as it stands, with
// the settings as its controls show them.
std::optional<QByteArray> savedStateOf(const Work& work) {
    try {
        return manifest(work).fingerprint();
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The saved state a work would take if it opened the manifest now.
std::optional<QByteArray> openedFingerprint(const ProjectManifest& stored) {
    Work opened;
    applyState(opened, stored, storedPhotos(stored));
    return savedStateOf(opened);
}

// Whether the bundle was saved after the record was written: it no longer holds the state the
// record calls saved. One that cannot be read is not written over either.
bool savedSince(const BundleNow& bundle, const RecoveryRecord& record) {
    if (!bundle)
        return false;
    const auto* stored = std::get_if<ProjectManifest>(&*bundle);
    return !stored || openedFingerprint(*stored) != record.savedFingerprint;
}


} // namespace

void WorkFiles::loadProject(const QString& bundle, std::function<void(bool)> completion) {
    m_work.setBusy(true);
    m_work.loadingPath = bundle;
    m_work.setStatus(QStringLiteral("Proje açılıyor…"));
    const QString target = m_work.temporary();
    QtConcurrent::run([bundle, target]() -> Loaded {
        try {
            ProjectManifest manifest = ProjectStore::read(bundle);
            QList<Photo> photos = loadProjectPhotos(manifest, bundle, target, true);
            return std::pair(std::move(manifest), std::move(photos));
        } catch (const Error& error) {
            return error;
        }
    }).then(this, [this, bundle, completion = std::move(completion)](const Loaded& result) {
        m_work.loadingPath.reset();
        if (const Error* failure = std::get_if<Error>(&result)) {
            m_work.setBusy(false);
            const QString failed = QStringLiteral("Proje açılamadı. Kaynak dosya değiştirilmedi.");
            m_work.setStatus(failed);
            m_work.warn(failed + QLatin1Char('\n') + failure->description());
            if (completion)
                completion(false);
            return;
        }
        const auto& [manifest, photos] = std::get<0>(result);
        applyState(m_work, manifest, photos);
        m_work.projectPath = bundle;
        m_work.refresh();
        m_work.restoring = false;
        m_work.savedFingerprint = savedStateOf(m_work);
        m_work.undoStack()->clear();
        m_work.announceDocumentState();
        flushRecoveryThen([this, completion] {
            m_work.setBusy(false);
            m_work.setStatus(QStringLiteral("Proje, asıl görselleri ve yerleşimiyle açıldı."));
            if (completion)
                completion(true);
        });
    });
}

QString WorkFiles::restoredBesideText(const QString& bundle, const QString& reason) {
    return QStringLiteral("Önceki çalışma adsız olarak kurtarıldı; “") +
           QFileInfo(bundle).completeBaseName() + QStringLiteral("” projesi ") + reason;
}

void WorkFiles::restoreRecovery(const RecoveryRecord& record, std::function<void(bool)> completion) {
    m_work.setBusy(true);
    m_work.setStatus(QStringLiteral("Çalışma kurtarılıyor…"));
    const QString folder = m_work.sessionDirectory();
    const QString target = m_work.temporary();
    QtConcurrent::run([record, folder, target]() -> Restored {
        try {
            return RestoredRecord{loadProjectPhotos(record.project, folder, target, false),
                                  readBundleNow(record)};
        } catch (const Error& error) {
            return error;
        }
    }).then(this, [this, record, completion = std::move(completion)](const Restored& result) {
        m_work.setBusy(false);
        if (const Error* failure = std::get_if<Error>(&result)) {
            m_recoveryUnavailable = true;
            m_keepRecovery = true; // the folder stays for the next start
            m_work.warn(QStringLiteral("Kurtarma açılamadı; kayıt dosyaları korunuyor.\n") +
                        failure->description());
            emit closeWindowRequested();
            if (completion)
                completion(false);
            return;
        }
        const RestoredRecord& restored = std::get<RestoredRecord>(result);
        // A bundle saved after the record holds work the record never saw: the record's state
        // comes back beside it, as a work never saved, and is never written over it.
        const bool beside = savedSince(restored.bundle, record);
        const RecoveryRecord applied = beside ? withoutBundle(record, m_work.documentName) : record;
        applyState(m_work, applied.project, restored.photos);
        m_work.projectPath = applied.projectPath;
        m_work.savedFingerprint = applied.savedFingerprint;
        m_work.refresh();
        m_work.restoring = false;
        m_work.announceDocumentState();
        if (beside) {
            m_work.setStatus(
                restoredBesideText(*record.projectPath, QStringLiteral("bu kayıttan sonra kaydedilmiş.")));
            writeRecovery(); // its record no longer names the bundle
        } else {
            m_work.setStatus(QStringLiteral("Önceki çalışma kurtarıldı."));
        }
        if (completion)
            completion(true);
    });
}
