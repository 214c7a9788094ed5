// The document checks: a scripted run of undo, saving, dirty tracking, recovery, switching,
// reopening and closing, inside the running application against real files.
#include "core/error.h"
#include "core/framegeometry.h"
#include "core/jsonread.h"
#include "core/supportfolder.h"
#include "editor/controller.h"
#include "editor/controlvalues.h"
#include "store/fileops.h"
#include "store/manifest.h"
#include "store/projectstore.h"
#include "store/recovery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

constexpr int closeSettleMs = 800;
const QString savedName = QStringLiteral("Tam çalışma");

void require(bool condition, const QString& message) {
    if (!condition)
        throw issue(message);
}

void copyFolder(const QString& from, const QString& to) {
    std::error_code failure;
    std::filesystem::copy(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                          std::filesystem::copy_options::recursive, failure);
    if (failure)
        throw systemError(failure.value());
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(file);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(file);
    return bytes;
}

bool noFrames(const Controller& work) {
    return std::all_of(work.photos.begin(), work.photos.end(),
                       [](const Photo& photo) { return !photo.frame; });
}

// The steps of one run and what they carry from one phase to the next. Held by the pending
// completions; the run ends in exactly one report.
class DocumentChecks : public std::enable_shared_from_this<DocumentChecks> {
public:
    DocumentChecks(Controller& work, QString folder) : work(work), folder(std::move(folder)) {}

    void start() {
        guarded([this] { prepare(); });
    }

private:
    Controller& work;
    const QString folder;
    QByteArray before;
    QRectF firstFrame;
    QStringList files;
    QList<qint64> turns;
    ProjectManifest savedManifest;
    RecoveryRecord copied;
    QString copiedFolder;
    QString reopenedFolder;
    QPointer<Controller> restored;
    QPointer<Controller> reopened;

    template <typename Step> void guarded(Step step) {
        try {
            step();
        } catch (const Error& error) {
            report(error);
        }
    }

    // Continues with `step` when a completion reports its success flag.
    template <typename Step> std::function<void(bool)> then(Step step) {
        return [self = shared_from_this(), step](bool succeeded) {
            self->guarded([&] { (self.get()->*step)(succeeded); });
        };
    }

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
            fileops::writeAtomically(folder + QStringLiteral("/document-check.json"),
                                     QJsonDocument(object).toJson(QJsonDocument::Indented));
        } catch (const Error& failure) {
            outcome = failure.description();
        }
        work.status->setText(outcome);
    }

    template <typename Edit> void group(const QString& name, Edit edit) {
        work.editorUndo->beginMacro(name);
        edit();
        work.editorUndo->endMacro();
    }

    void placeFirst(const QRectF& frame, const QString& name) {
        group(name, [&] {
            const std::optional<PhotoTransform> placement = work.transformState();
            require(placement.has_value(), QStringLiteral("Deneme fotoğrafı seçilemedi."));
            work.applyFrame(frame);
            work.recordTransform(*placement, name);
        });
    }

    QByteArray fingerprint() { return work.manifest().fingerprint(); }

    // Phase 1: editing and undo, then the save into the library.
    void prepare() {
        fileops::makeFolders(folder);
        require(work.photos.size() >= 2, QStringLiteral("Deneme görselleri yüklenmedi."));
        work.auditLayout(folder + QStringLiteral("/layout-check.json"));
        // The photos-per-page and paper steps need the grid, where the pop-up decides the
        // page; a new work starts in automatic layout. Set directly, not as an edit.
        work.automaticLayout = false;
        setChecked(work.sameSize, false);
        work.refresh();
        // Each group below is one undo step (the stack has no event grouping to turn off).
        work.selectedPhoto = 0;
        placeFirst(QRectF(24, 35, 88, 60), QStringLiteral("Deneme hareketi"));
        group(QStringLiteral("Döndürme"), [this] { work.rotatePhoto(); });
        require(work.photos.first().frame.has_value(),
                QStringLiteral("Deneme fotoğrafına konum verilemedi."));
        before = fingerprint();
        firstFrame = *work.photos.first().frame;
        for (const Photo& photo : std::as_const(work.photos)) {
            files.append(photo.file);
            turns.append(photo.quarterTurns);
        }
        checkLayoutUndo();
        const QString destination = work.libraryDestination(savedName);
        work.projectURL = destination;
        work.saveProject(false, then(&DocumentChecks::saved));
    }

    void checkLayoutUndo() {
        group(QStringLiteral("Otomatik yerleştirme"), [this] { work.autoArrange(); });
        require(noFrames(work) && work.page == 0 &&
                    std::all_of(work.photos.begin(), work.photos.end(),
                                [](const Photo& photo) { return photo.zoom == 1; }),
                QStringLiteral("Otomatik yerleşim eski konumları temizlemedi."));
        QStringList filesNow;
        QList<qint64> turnsNow;
        for (const Photo& photo : std::as_const(work.photos)) {
            filesNow.append(photo.file);
            turnsNow.append(photo.quarterTurns);
        }
        require(filesNow == files && turnsNow == turns,
                QStringLiteral("Otomatik yerleşim kaynak/sıra/yönü değiştirdi."));
        work.editorUndo->undo();
        require(fingerprint() == before, QStringLiteral("Otomatik yerleştirme geri alınamadı."));
        work.editorUndo->redo();
        require(noFrames(work), QStringLiteral("Otomatik yerleştirme yinelenemedi."));
        work.editorUndo->undo();
        group(QStringLiteral("Sayfa düzeni"), [this] {
            work.count->setCurrentIndex(work.count->findText(QStringLiteral("8")));
            work.paper->setCurrentIndex(work.paper->findText(QStringLiteral("A3")));
            work.settingsChanged();
        });
        require(work.perPage() == 8 && !work.photos.first().frame, QStringLiteral("Yeni düzen uygulanmadı."));
        work.editorUndo->undo();
        const Photo& first = work.photos.first();
        require(work.perPage() == 4 && work.currentSettings().paper == QLatin1String("A4") && first.frame &&
                    sameRect(*first.frame, firstFrame) && first.quarterTurns == 1,
                QStringLiteral("Düzen geri alma konum ve yönü geri getirmedi."));
        require(fingerprint() == before,
                QStringLiteral("Geri alma önceki belgenin tüm içeriğini geri getirmedi."));
        work.editorUndo->redo();
        require(work.perPage() == 8 && !work.photos.first().frame,
                QStringLiteral("Düzen yineleme başarısız."));
        work.editorUndo->undo();
    }

    // Phase 2: the saved state, dirty tracking against it, and a copied recovery record.
    void saved(bool succeeded) {
        require(succeeded, QStringLiteral("Proje kaydedilemedi."));
        require(!work.isDirty(), QStringLiteral("Kaydedilen çalışma hâlâ değiştirilmiş görünüyor."));
        require(work.projectURL.has_value(), QStringLiteral("Proje kaydedilemedi."));
        const QString bundle = *work.projectURL;
        savedManifest = ProjectStore::read(bundle);
        require(savedManifest.fingerprint() == fingerprint(), QStringLiteral("Proje içeriği değişti."));
        for (const StoredPhoto& stored : std::as_const(savedManifest.photos)) {
            const auto photo =
                std::find_if(work.photos.begin(), work.photos.end(),
                             [&](const Photo& candidate) { return candidate.id == stored.id; });
            require(photo != work.photos.end(), QStringLiteral("Kaydedilen fotoğraf çalışmada bulunamadı."));
            require(fileBytes(photo->file) == fileBytes(ProjectStore::assetURL(stored.asset, bundle)),
                    QStringLiteral("Asıl dosya baytları değişti."));
        }
        placeFirst(QRectF(42, 66, 77, 99), QStringLiteral("Kaydetme sonrası değişim"));
        require(work.isDirty(), QStringLiteral("Düzenleme kaydedilmemiş olarak işaretlenmedi."));
        work.editorUndo->undo();
        require(!work.isDirty(),
                QStringLiteral("Kaydedilmiş duruma geri dönünce değişiklik işareti temizlenmedi."));
        work.editorUndo->redo();
        work.flushRecovery();
        copied = ProjectStore::readRecovery(work.sessionDirectory());
        const QUuid session = QUuid::createUuid();
        copiedFolder = supportFolder() + QStringLiteral("/Sessions/") + jsonread::uuidText(session);
        copyFolder(work.sessionDirectory(), copiedFolder);
        copied.session = session;
        fileops::writeAtomically(copiedFolder + QStringLiteral("/recovery.json"), copied.encoded());
        restored = work.newWork(session);
        require(restored && restored->window, QStringLiteral("Kurtarılan çalışma açılamadı."));
        restored->restoreRecovery(copied, then(&DocumentChecks::restoredWork));
    }

    // Phase 3: the restored work, switching back, and the project reopened in a third work.
    void restoredWork(bool succeeded) {
        require(succeeded && restored, QStringLiteral("Çalışma kurtarılamadı."));
        require(restored->manifest().fingerprint() == copied.project.fingerprint(),
                QStringLiteral("Kurtarılan düzen değişti."));
        require(restored->isDirty(), QStringLiteral("Kurtarılan kaydedilmemiş çalışma yanlış işaretlendi."));
        work.activateWork(work.sessionID);
        const QVariant item =
            work.workPicker->currentIndex() < 0 ? QVariant() : work.workPicker->currentData();
        require(item.metaType() == QMetaType::fromType<QUuid>() && item.value<QUuid>() == work.sessionID,
                QStringLiteral("Çalışma seçici yanlış belgeyi gösteriyor."));
        require(work.workCount() == 2, QStringLiteral("Çalışmalar tek yöneticide tutulmuyor."));
        const Photo& first = work.photos.first();
        require(first.frame && rect::minX(*first.frame) == 42,
                QStringLiteral("Çalışma geçişi düzeni değiştirdi."));
        reopened = work.newWork();
        require(reopened && reopened->window, QStringLiteral("Proje yeni çalışmada açılamadı."));
        reopened->loadProject(*work.projectURL, then(&DocumentChecks::reopenedWork));
    }

    // Phase 4: the reopened work, then both extra works are closed.
    void reopenedWork(bool succeeded) {
        require(succeeded && reopened && !reopened->isDirty(),
                QStringLiteral("Kaydedilmiş proje temiz durumda açılamadı."));
        require(reopened->manifest().fingerprint() == savedManifest.fingerprint(),
                QStringLiteral("Yeniden açılan projenin düzeni değişti."));
        const QString assets = QFileInfo(reopened->temporary()).absoluteFilePath();
        for (const Photo& photo : std::as_const(reopened->photos))
            require(QFileInfo(photo.file).absolutePath() == assets,
                    QStringLiteral("Açılan proje bağımsız çalışma kopyasını kullanmıyor."));
        reopenedFolder = reopened->sessionDirectory();
        reopened->closeApproved = true;
        reopened->window->close();
        require(restored && restored->window, QStringLiteral("Kurtarılan çalışma açılamadı."));
        restored->keepRecovery = true;
        restored->flushRecovery();
        restored->closeApproved = true;
        restored->window->close();
        // The closed works leave the workspace on later turns.
        QTimer::singleShot(closeSettleMs, &work,
                           [self = shared_from_this()] { self->guarded([&] { self->closedWorks(); }); });
    }

    // Phase 5: what closing left behind, then the test work's own close request.
    void closedWorks() {
        require(work.workCount() == 1, QStringLiteral("Kapatılan çalışmalar yöneticiden kaldırılmadı."));
        require(!fileops::exists(reopenedFolder), QStringLiteral("Kaydedilmiş geçici çalışma temizlenmedi."));
        require(ProjectStore::readRecovery(copiedFolder).project.fingerprint() ==
                    copied.project.fingerprint(),
                QStringLiteral("Kapanış kurtarma kaydını değiştirdi."));
        work.requestClose(then(&DocumentChecks::closeRequested));
    }

    // Phase 6: the close saved the library project, and its name stays taken.
    void closeRequested(bool succeeded) {
        require(succeeded && !work.isDirty(),
                QStringLiteral("Kitaplık çalışması kapatılırken kaydedilmedi."));
        require(work.projectURL.has_value(), QStringLiteral("Kitaplık çalışması kapatılırken kaydedilmedi."));
        require(ProjectStore::read(*work.projectURL).fingerprint() == fingerprint(),
                QStringLiteral("Kitaplıktaki son düzen kayboldu."));
        require(work.libraryDestination(savedName) != *work.projectURL,
                QStringLiteral("Aynı ad önceki çalışmanın üzerine yazabilir."));
        report(std::nullopt);
    }
};

} // namespace

void Controller::runDocumentChecks(const QString& folder) {
    std::make_shared<DocumentChecks>(*this, folder)->start();
}
