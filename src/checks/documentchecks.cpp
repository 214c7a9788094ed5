// The document checks: a scripted run of undo, saving, dirty tracking, recovery, switching,
// reopening and closing, inside the running application against real files.
#include "checks/checks.h"

#include "core/error.h"
#include "core/framegeometry.h"
#include "core/jsonread.h"
#include "core/supportfolder.h"
#include "editor/work.h"
#include "store/fileops.h"
#include "store/manifest.h"
#include "store/projectstore.h"
#include "store/recovery.h"
#include "store/workfiles.h"
#include "window/documentwindow.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

// The pause before phase 5 checks the workspace, because the closed works leave it only on later
// turns.
constexpr int closeSettleMs = 800;
// The library project's name: phase 1 saves under it, and phase 6 asks for it again and expects a
// different destination, which shows the saved project still holds the name.
const QString savedName = QStringLiteral("Tam çalışma");

// Throws an issue Error, which the enclosing guarded step turns into the failure report, so a
// phase stops at its first false check.
void require(bool condition, const QString& message) {
    if (!condition)
        throw issue(message);
}

// Uses the error_code overload so the filesystem library does not throw its own exception; any
// failure becomes a systemError built from the error's value.
void copyFolder(const QString& from, const QString& to) {
    std::error_code failure;
    std::filesystem::copy(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                          std::filesystem::copy_options::recursive, failure);
    if (failure)
        throw systemError(failure.value());
}

// Throws on a failed open and also on a read error seen after readAll. Phase 2 compares each
// original photo file byte for byte with its stored asset.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(file);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(file);
    return bytes;
}

// True also for an empty photo list. It tells whether every manual placement is gone, as automatic
// arrangement and a new page layout must leave it.
bool noFrames(const Work& work) {
    return std::all_of(work.photos.begin(), work.photos.end(),
                       [](const Photo& photo) { return !photo.frame; });
}

// The steps of one run and what they carry from one phase to the next. Held by the pending
// completions; the run ends in exactly one report.
class DocumentChecks : public std::enable_shared_from_this<DocumentChecks> {
public:
    // The work and its file handling are taken from the window once. Every phase uses these
    // references, so the window must outlive the run.
    DocumentChecks(DocumentWindow& window, QString folder, WorkList works)
        : m_window(window), m_work(window.work()), m_workFiles(window.files()), m_folder(std::move(folder)),
          m_works(std::move(works)) {}

    // Runs phase 1 inside guarded, so an Error thrown before the save is started still ends in the
    // report.
    void start() {
        guarded([this] { prepare(); });
    }

private:
    DocumentWindow& m_window;
    Work& m_work;
    WorkFiles& m_workFiles;
    const QString m_folder;
    const WorkList m_works;
    // The fingerprint after the phase 1 edits: the baseline that every undo must return to and
    // that the save must store.
    QByteArray m_before;
    // The first photo's frame after the phase 1 move and turn. The layout undo must bring it back.
    QRectF m_firstFrame;
    // Source files and quarter turns in photo order, recorded so automatic arrangement can be
    // shown to keep source, order and turn.
    QStringList m_files;
    QList<qint64> m_turns;
    // The manifest read back from the saved bundle. Phase 4 compares the reopened work against it.
    ProjectManifest m_savedManifest;
    // The recovery record of the original session, carried over under a new session ID.
    RecoveryRecord m_copied;
    QString m_copiedFolder;
    QString m_reopenedFolder;
    // Guarded pointers: they turn null when their window is deleted, which the later requires test
    // before use.
    QPointer<DocumentWindow> m_restored;
    QPointer<DocumentWindow> m_reopened;

    // Only Error is caught; any other exception passes through unreported.
    template <typename Step> void guarded(Step step) {
        try {
            step();
        } catch (const Error& error) {
            report(error);
        }
    }

    // Continues with `step` when a completion reports its success flag.
    template <typename Step> std::function<void(bool)> then(Step step) {
        // Each pending completion holds a shared pointer to the run, which keeps it alive until
        // the callback fires. The member step then gets the success flag inside guarded.
        return [self = shared_from_this(), step](bool succeeded) {
            self->guarded([&] { (self.get()->*step)(succeeded); });
        };
    }

    // An error report holds only the description, and a pass report lists the checks. The status
    // line always shows the outcome, or the write failure instead when the file cannot be written.
    void report(const std::optional<Error>& error) {
        QJsonObject object;
        if (error) {
            object.insert(QStringLiteral("error"), error->description());
        } else {
            object.insert(
                QStringLiteral("checks"),
                QJsonArray{QStringLiteral("layout undo and redo"),
                           QStringLiteral("project source assets and transforms"),
                           QStringLiteral("saved dirty-state tracking"), QStringLiteral("recovery restore"),
                           QStringLiteral("workspace switching"), QStringLiteral("saved project reopen"),
                           QStringLiteral("window close and retained recovery")});
        }
        QString outcome =
            error ? error->description() : QStringLiteral("Kayıt, kurtarma ve çalışma yönetimi kontrolleri geçti.");
        // A report that cannot be written whole is not left half written; the status line tells.
        try {
            fileops::writeAtomically(m_folder + QStringLiteral("/document-check.json"),
                                     QJsonDocument(object).toJson(QJsonDocument::Indented));
        } catch (const Error& failure) {
            outcome = failure.description();
        }
        m_work.setStatus(outcome);
    }

    // Wraps the edit in one undo macro, so a single undo or redo reverses every change it makes.
    template <typename Edit> void group(const QString& name, Edit edit) {
        m_work.undoStack()->beginMacro(name);
        edit();
        m_work.undoStack()->endMacro();
    }

    // The transform state is read before applyFrame, so recordTransform receives the placement as
    // it stood before the move. A missing state means no photo is selected.
    void placeFirst(const QRectF& frame, const QString& name) {
        group(name, [&] {
            const std::optional<PhotoTransform> placement = m_work.transformState();
            require(placement.has_value(), QStringLiteral("Deneme fotoğrafı seçilemedi."));
            m_work.applyFrame(frame);
            m_work.recordTransform(*placement, name);
        });
    }

    // The fingerprint of the work's current manifest. Every phase compares these fingerprints
    // instead of individual fields.
    QByteArray fingerprint() { return manifest(m_work).fingerprint(); }

    // Phase 1: editing and undo, then the save into the library.
    void prepare() {
        // The folder is made first because the layout check writes layout-check.json into it.
        fileops::makeFolders(m_folder);
        // At least two photos are needed.
        require(m_work.photos.size() >= 2, QStringLiteral("Deneme görselleri yüklenmedi."));
        auditLayout(m_window, m_folder + QStringLiteral("/layout-check.json"));
        // The photos-per-page and paper steps need the grid, where the pop-up decides the
        // page; a new work starts in automatic layout. Set directly, not as an edit.
        m_work.automaticLayout = false;
        m_work.settings.equalSize = false;
        m_work.refresh();
        // Each group below is one undo step (the stack has no event grouping to turn off).
        m_work.selectedPhoto = 0;
        // One move to (24, 35, 88, 60) and one rotation, each its own undo step. The baseline is
        // taken after both.
        placeFirst(QRectF(24, 35, 88, 60), QStringLiteral("Deneme hareketi"));
        group(QStringLiteral("Döndürme"), [this] { m_work.rotatePhoto(); });
        require(m_work.photos.first().frame.has_value(),
                QStringLiteral("Deneme fotoğrafına konum verilemedi."));
        m_before = fingerprint();
        m_firstFrame = *m_work.photos.first().frame;
        for (const Photo& photo : std::as_const(m_work.photos)) {
            m_files.append(photo.file);
            m_turns.append(photo.quarterTurns);
        }
        // This step ends back at the baseline, so the project saved next holds the phase 1 edits.
        checkLayoutUndo();
        const QString destination = m_workFiles.libraryDestination(savedName);
        m_work.projectPath = destination;
        // The save finishes later; its success flag continues the run in saved.
        m_workFiles.saveProject(false, then(&DocumentChecks::saved));
    }

    void checkLayoutUndo() {
        // Automatic arrangement must clear every frame, go to page 0 and reset zoom to 1, while
        // keeping files and turns in order.
        group(QStringLiteral("Otomatik yerleştirme"), [this] { m_work.autoArrange(); });
        require(noFrames(m_work) && m_work.page == 0 &&
                    std::all_of(m_work.photos.begin(), m_work.photos.end(),
                                [](const Photo& photo) { return photo.zoom == 1; }),
                QStringLiteral("Otomatik yerleşim eski konumları temizlemedi."));
        QStringList filesNow;
        QList<qint64> turnsNow;
        for (const Photo& photo : std::as_const(m_work.photos)) {
            filesNow.append(photo.file);
            turnsNow.append(photo.quarterTurns);
        }
        require(filesNow == m_files && turnsNow == m_turns,
                QStringLiteral("Otomatik yerleşim kaynak/sıra/yönü değiştirdi."));
        // Undo must restore the exact fingerprint, and redo must clear the frames again. The final
        // undo goes back to the baseline.
        m_work.undoStack()->undo();
        require(fingerprint() == m_before, QStringLiteral("Otomatik yerleştirme geri alınamadı."));
        m_work.undoStack()->redo();
        require(noFrames(m_work), QStringLiteral("Otomatik yerleştirme yinelenemedi."));
        m_work.undoStack()->undo();
        // Eight photos per page on A3 as one step. The new layout must drop the first photo's
        // manual frame.
        group(QStringLiteral("Sayfa düzeni"), [this] {
            PageSettings proposed = m_work.currentSettings();
            proposed.count = 8;
            proposed.paper = QStringLiteral("A3");
            m_work.changeSettings(proposed);
        });
        require(m_work.perPage() == 8 && !m_work.photos.first().frame,
                QStringLiteral("Yeni düzen uygulanmadı."));
        m_work.undoStack()->undo();
        const Photo& first = m_work.photos.first();
        // Undo must give back the prior four per page on A4, the frame recorded in phase 1 and the
        // one quarter turn.
        require(m_work.perPage() == 4 && m_work.currentSettings().paper == QLatin1String("A4") &&
                    first.frame && sameRect(*first.frame, m_firstFrame) && first.quarterTurns == 1,
                QStringLiteral("Düzen geri alma konum ve yönü geri getirmedi."));
        require(fingerprint() == m_before,
                QStringLiteral("Geri alma önceki belgenin tüm içeriğini geri getirmedi."));
        m_work.undoStack()->redo();
        require(m_work.perPage() == 8 && !m_work.photos.first().frame,
                QStringLiteral("Düzen yineleme başarısız."));
        // After the redo check, the last undo leaves the baseline for the save.
        m_work.undoStack()->undo();
    }

    // Phase 2: the saved state, dirty tracking against it, and a copied recovery record.
    void saved(bool succeeded) {
        require(succeeded, QStringLiteral("Proje kaydedilemedi."));
        require(!isDirty(m_work), QStringLiteral("Kaydedilen çalışma hâlâ değiştirilmiş görünüyor."));
        require(m_work.projectPath.has_value(), QStringLiteral("Proje kaydedilemedi."));
        const QString bundle = *m_work.projectPath;
        m_savedManifest = ProjectStore::read(bundle);
        require(m_savedManifest.fingerprint() == fingerprint(), QStringLiteral("Proje içeriği değişti."));
        // Each stored photo is matched to the work by ID. Its original file must equal the
        // bundle's asset byte for byte.
        for (const StoredPhoto& stored : std::as_const(m_savedManifest.photos)) {
            const auto photo =
                std::find_if(m_work.photos.begin(), m_work.photos.end(),
                             [&](const Photo& candidate) { return candidate.id == stored.id; });
            require(photo != m_work.photos.end(),
                    QStringLiteral("Kaydedilen fotoğraf çalışmada bulunamadı."));
            require(fileBytes(photo->file) == fileBytes(ProjectStore::assetURL(stored.asset, bundle)),
                    QStringLiteral("Asıl dosya baytları değişti."));
        }
        // An edit after the save must mark the work dirty, and undoing back to the saved state
        // must clear the mark. The redo keeps the edit at x = 42 for phase 3.
        placeFirst(QRectF(42, 66, 77, 99), QStringLiteral("Kaydetme sonrası değişim"));
        require(isDirty(m_work), QStringLiteral("Düzenleme kaydedilmemiş olarak işaretlenmedi."));
        m_work.undoStack()->undo();
        require(!isDirty(m_work),
                QStringLiteral("Kaydedilmiş duruma geri dönünce değişiklik işareti temizlenmedi."));
        m_work.undoStack()->redo();
        // Recovery is flushed first, so the record read next includes the latest edit.
        m_workFiles.flushRecovery();
        m_copied = ProjectStore::readRecovery(m_work.sessionDirectory());
        // The session folder is copied under a fresh ID, and recovery.json is rewritten with that
        // ID, so the restored work is a separate session with its own files.
        const QUuid session = QUuid::createUuid();
        m_copiedFolder = supportFolder() + QStringLiteral("/Sessions/") + jsonread::uuidText(session);
        copyFolder(m_work.sessionDirectory(), m_copiedFolder);
        m_copied.session = session;
        fileops::writeAtomically(m_copiedFolder + QStringLiteral("/recovery.json"), m_copied.encoded());
        // The new work lives in the copied session's folder.
        m_restored = m_works.newWork(session);
        require(!m_restored.isNull(), QStringLiteral("Kurtarılan çalışma açılamadı."));
        m_restored->files().restoreRecovery(m_copied, then(&DocumentChecks::restoredWork));
    }

    // Phase 3: the restored work, switching back, and the project reopened in a third work.
    void restoredWork(bool succeeded) {
        // The restored layout must equal the copied record's. It must count as dirty because the
        // record holds unsaved edits.
        require(succeeded && m_restored, QStringLiteral("Çalışma kurtarılamadı."));
        require(manifest(m_restored->work()).fingerprint() == m_copied.project.fingerprint(),
                QStringLiteral("Kurtarılan düzen değişti."));
        require(isDirty(m_restored->work()),
                QStringLiteral("Kurtarılan kaydedilmemiş çalışma yanlış işaretlendi."));
        // After switching back, the picker must show the original session. Exactly two works exist
        // at this point, since the third is not yet made.
        m_works.activate(m_work.sessionID);
        const QComboBox* picker = m_window.controls().workPicker;
        const QVariant item = picker->currentIndex() < 0 ? QVariant() : picker->currentData();
        require(item.metaType() == QMetaType::fromType<QUuid>() && item.value<QUuid>() == m_work.sessionID,
                QStringLiteral("Çalışma seçici yanlış belgeyi gösteriyor."));
        require(m_works.count() == 2, QStringLiteral("Çalışmalar tek yöneticide tutulmuyor."));
        const Photo& first = m_work.photos.first();
        // The switch must leave the phase 2 edit in place, whose left edge is 42.
        require(first.frame && rect::minX(*first.frame) == 42,
                QStringLiteral("Çalışma geçişi düzeni değiştirdi."));
        // A third work, made without a session, opens the saved bundle.
        m_reopened = m_works.newWork(std::nullopt);
        require(!m_reopened.isNull(), QStringLiteral("Proje yeni çalışmada açılamadı."));
        m_reopened->files().loadProject(*m_work.projectPath, then(&DocumentChecks::reopenedWork));
    }

    // Phase 4: the reopened work, then both extra works are closed.
    void reopenedWork(bool succeeded) {
        // The reopened project must be clean and match the saved manifest, not the later unsaved
        // edit.
        require(succeeded && m_reopened && !isDirty(m_reopened->work()),
                QStringLiteral("Kaydedilmiş proje temiz durumda açılamadı."));
        require(manifest(m_reopened->work()).fingerprint() == m_savedManifest.fingerprint(),
                QStringLiteral("Yeniden açılan projenin düzeni değişti."));
        // Each photo must sit directly in the reopened work's temporary folder instead of pointing
        // into the bundle.
        const QString assets = QFileInfo(m_reopened->work().temporary()).absoluteFilePath();
        for (const Photo& photo : std::as_const(m_reopened->work().photos))
            require(QFileInfo(photo.file).absolutePath() == assets,
                    QStringLiteral("Açılan proje bağımsız çalışma kopyasını kullanmıyor."));
        // The folder is kept before closing, so phase 5 can check that the close removed it.
        m_reopenedFolder = m_reopened->work().sessionDirectory();
        m_reopened->files().setCloseApproved(true);
        m_reopened->close();
        require(!m_restored.isNull(), QStringLiteral("Kurtarılan çalışma açılamadı."));
        // The restored work keeps its recovery. Phase 5 checks that closing left the copied
        // record's project unchanged.
        m_restored->files().setKeepsRecovery(true);
        m_restored->files().flushRecovery();
        m_restored->files().setCloseApproved(true);
        m_restored->close();
        // The closed works leave the workspace on later turns.
        QTimer::singleShot(closeSettleMs, &m_work,
                           [self = shared_from_this()] { self->guarded([&] { self->closedWorks(); }); });
    }

    // Phase 5: what closing left behind, then the test work's own close request.
    void closedWorks() {
        // Only the checked work may remain.
        require(m_works.count() == 1, QStringLiteral("Kapatılan çalışmalar yöneticiden kaldırılmadı."));
        require(!fileops::exists(m_reopenedFolder),
                QStringLiteral("Kaydedilmiş geçici çalışma temizlenmedi."));
        require(ProjectStore::readRecovery(m_copiedFolder).project.fingerprint() ==
                    m_copied.project.fingerprint(),
                QStringLiteral("Kapanış kurtarma kaydını değiştirdi."));
        // The checked work is dirty again from phase 2. Its close request must save it to the
        // library before answering.
        m_workFiles.requestClose(then(&DocumentChecks::closeRequested));
    }

    // Phase 6: the close saved the library project, and its name stays taken.
    void closeRequested(bool succeeded) {
        // The close must leave the work clean, with the file on disk matching the current
        // fingerprint.
        require(succeeded && !isDirty(m_work),
                QStringLiteral("Kitaplık çalışması kapatılırken kaydedilmedi."));
        require(m_work.projectPath.has_value(),
                QStringLiteral("Kitaplık çalışması kapatılırken kaydedilmedi."));
        require(ProjectStore::read(*m_work.projectPath).fingerprint() == fingerprint(),
                QStringLiteral("Kitaplıktaki son düzen kayboldu."));
        // A new destination for the same name must differ from the saved path, so the earlier
        // project is not overwritten.
        require(m_workFiles.libraryDestination(savedName) != *m_work.projectPath,
                QStringLiteral("Aynı ad önceki çalışmanın üzerine yazabilir."));
        report(std::nullopt);
    }
};

} // namespace

void runDocumentChecks(DocumentWindow& window, const QString& folder, const WorkList& works) {
    // The shared pointer is made here because then() needs shared_from_this. Afterwards only
    // pending completions own the run; if none was handed out, it ends when start returns.
    std::make_shared<DocumentChecks>(window, folder, works)->start();
}
