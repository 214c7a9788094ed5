// Filling an open work from a project bundle or from its own recovery record.
#include "editor/controller.h"

#include "store/manifest.h"
#include "store/projectstore.h"
#include "store/recovery.h"

#include <QFuture>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QUndoStack>
#include <QtConcurrent>
#include <variant>

namespace {

using Loaded = std::variant<std::pair<ProjectManifest, QList<Photo>>, Error>;

// Puts a persisted state into the work with its change notices held back.
void applyState(Controller& work, const ProjectManifest& manifest, const QList<Photo>& photos) {
    work.restoring = true;
    work.photos = photos;
    work.documentName = manifest.title;
    work.applySettings(manifest.settings);
    work.page = manifest.page;
    work.selectedPhoto = manifest.selected;
}

} // namespace

void Controller::loadProject(const QString& bundle, std::function<void(bool)> completion) {
    setBusy(true);
    loadingURL = bundle;
    status->setText(QStringLiteral("Proje açılıyor…"));
    const QString target = temporary();
    QtConcurrent::run([bundle, target]() -> Loaded {
        try {
            ProjectManifest manifest = ProjectStore::read(bundle);
            QList<Photo> photos = loadProjectPhotos(manifest, bundle, target, true);
            return std::pair(std::move(manifest), std::move(photos));
        } catch (const Error& error) {
            return error;
        }
    }).then(this, [this, bundle, completion = std::move(completion)](const Loaded& result) {
        setBusy(false);
        loadingURL.reset();
        if (const Error* failure = std::get_if<Error>(&result)) {
            show(QStringLiteral("Proje açılamadı. Kaynak dosya değiştirilmedi.\n") + failure->description());
            if (completion)
                completion(false);
            return;
        }
        const auto& [manifest, photos] = std::get<0>(result);
        applyState(*this, manifest, photos);
        projectURL = bundle;
        refresh();
        restoring = false;
        try {
            savedFingerprint = this->manifest().fingerprint();
        } catch (const Error&) {
            savedFingerprint.reset();
        }
        editorUndo->clear();
        updateDocumentUI();
        try {
            flushRecovery();
        } catch (const Error& error) {
            reportAutosaveError(error);
        }
        status->setText(QStringLiteral("Proje, asıl görselleri ve yerleşimiyle açıldı."));
        if (completion)
            completion(true);
    });
}

void Controller::restoreRecovery(const RecoveryRecord& record, std::function<void(bool)> completion) {
    setBusy(true);
    status->setText(QStringLiteral("Çalışma kurtarılıyor…"));
    const QString folder = sessionDirectory();
    const QString target = temporary();
    const ProjectManifest project = record.project;
    QtConcurrent::run([project, folder, target]() -> Loaded {
        try {
            return std::pair(project, loadProjectPhotos(project, folder, target, false));
        } catch (const Error& error) {
            return error;
        }
    }).then(this, [this, record, completion = std::move(completion)](const Loaded& result) {
        setBusy(false);
        if (const Error* failure = std::get_if<Error>(&result)) {
            recoveryUnavailable = true;
            keepRecovery = true; // the folder stays for the next start
            show(QStringLiteral("Kurtarma açılamadı; kayıt dosyaları korunuyor.\n") + failure->description());
            if (window)
                QMetaObject::invokeMethod(window.get(), &QWidget::close, Qt::QueuedConnection);
            if (completion)
                completion(false);
            return;
        }
        applyState(*this, record.project, std::get<0>(result).second);
        projectURL = record.projectPath;
        savedFingerprint = record.savedFingerprint;
        refresh();
        restoring = false;
        updateDocumentUI();
        status->setText(QStringLiteral("Önceki çalışma kurtarıldı."));
        if (completion)
            completion(true);
    });
}
