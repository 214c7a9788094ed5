// Filling an open work from a project bundle or from its own recovery record.
#include "store/workfiles.h"

#include "editor/work.h"
#include "store/manifest.h"
#include "store/projectstore.h"
#include "store/recovery.h"

#include <QFuture>
#include <QUndoStack>
#include <QtConcurrent>
#include <variant>

namespace {

using Loaded = std::variant<std::pair<ProjectManifest, QList<Photo>>, Error>;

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
        try {
            m_work.savedFingerprint = ::manifest(m_work).fingerprint();
        } catch (const Error&) {
            m_work.savedFingerprint.reset();
        }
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

void WorkFiles::restoreRecovery(const RecoveryRecord& record, std::function<void(bool)> completion) {
    m_work.setBusy(true);
    m_work.setStatus(QStringLiteral("Çalışma kurtarılıyor…"));
    const QString folder = m_work.sessionDirectory();
    const QString target = m_work.temporary();
    const ProjectManifest project = record.project;
    QtConcurrent::run([project, folder, target]() -> Loaded {
        try {
            return std::pair(project, loadProjectPhotos(project, folder, target, false));
        } catch (const Error& error) {
            return error;
        }
    }).then(this, [this, record, completion = std::move(completion)](const Loaded& result) {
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
        applyState(m_work, record.project, std::get<0>(result).second);
        m_work.projectPath = record.projectPath;
        m_work.savedFingerprint = record.savedFingerprint;
        m_work.refresh();
        m_work.restoring = false;
        m_work.announceDocumentState();
        m_work.setStatus(QStringLiteral("Önceki çalışma kurtarıldı."));
        if (completion)
            completion(true);
    });
}
