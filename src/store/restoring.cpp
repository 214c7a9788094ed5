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

BundleNow readBundleNow(const std::optional<QString>& bundle) {
    if (!bundle || !fileops::exists(*bundle))
        return std::nullopt;
    try {
        return ProjectStore::read(*bundle);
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

// Whether the bundle is there and holds `state`, as a work that opened it would hold it or as
// it was written. One that cannot be read holds nothing.
bool holds(const BundleNow& bundle, const std::optional<QByteArray>& state) {
    const auto* stored = bundle ? std::get_if<ProjectManifest>(&*bundle) : nullptr;
    if (!stored || !state)
        return false;
    try {
        if (stored->fingerprint() == *state)
            return true;
    } catch (const Error&) {
        // Not as it was written, then; maybe as a work holds it.
    }
    return openedFingerprint(*stored) == state;
}

// The record's state as a save of its work over its bundle writes it: under the bundle's name.
ProjectManifest savedOverItsBundle(const RecoveryRecord& record) {
    ProjectManifest saved = record.project;
    saved.title = bundleTitle(*record.projectPath);
    return saved;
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
    m_restoreRunning = true;
    m_work.setStatus(QStringLiteral("Çalışma kurtarılıyor…"));
    const QString folder = m_work.sessionDirectory();
    const QString target = m_work.temporary();
    QtConcurrent::run([record, folder, target]() -> Restored {
        try {
            return RestoredRecord{loadProjectPhotos(record.project, folder, target, false),
                                  readBundleNow(record.projectPath)};
        } catch (const Error& error) {
            return error;
        }
    }).then(this, [this, record, completion = std::move(completion)](const Restored& result) {
        m_restoreRunning = false;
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
        // The bundle is the record's when it is gone, or holds the state the record calls saved
        // (a plain crash). It is also when it holds the record's own state as a save over it
        // writes it: the crash came after that save put it in place and before the record
        // named it. A bundle holding anything else was saved after the record, with work the
        // record never saw: the record's state comes back beside it, as a work never saved, and
        // is never written over it.
        RecoveryRecord applied = record;
        bool beside = false;
        if (restored.bundle && !holds(restored.bundle, record.savedFingerprint)) {
            const std::optional<QByteArray> savedNow = openedFingerprint(savedOverItsBundle(record));
            if (holds(restored.bundle, savedNow)) {
                applied.project = savedOverItsBundle(record);
                applied.savedFingerprint = savedNow;
            } else {
                beside = true;
                applied = withoutBundle(record, m_work.documentName);
            }
        }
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

void WorkFiles::checkBundle(std::function<void(bool)> then) {
    m_work.setBusy(true);
    QtConcurrent::run([bundle = m_work.projectPath] {
        return readBundleNow(bundle);
    }).then(this, [this, then = std::move(then)](const BundleNow& bundle) {
        m_work.setBusy(false);
        then(!bundle || holds(bundle, m_work.savedFingerprint));
    });
}
