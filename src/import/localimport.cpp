// The import frame every way of adding photos shares, and photos from files the user chooses.
#include "editor/controller.h"
#include "import/importframe.h"
#include "import/importreader.h"
#include "platform/filepanel.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel> // the work's status line
#include <QSettings>
#include <QStandardPaths>
#include <utility>

namespace {

// One filter for every image this program can read, by the formats' own suffixes.
QStringList imageFilters() {
    QList<QByteArray> formats = QImageReader::supportedImageFormats();
    formats += {"heic", "heif", "avif"};
    QStringList globs;
    for (const QByteArray& format : std::as_const(formats)) {
        const QString suffix = QString::fromLatin1(format);
        for (const QString& glob : {suffix.toLower(), suffix.toUpper()}) {
            if (!globs.contains(QStringLiteral("*.") + glob))
                globs.append(QStringLiteral("*.") + glob);
        }
    }
    return {QStringLiteral("Görseller (") + globs.join(u' ') + u')'};
}

const QString photoFolderKey = QStringLiteral("photoFolder");

// Where the photo panel opens: the folder photos last came from, else the user's pictures,
// else home; never the program's working folder.
QString photoPanelFolder() {
    const QString last =
        QSettings(QStringLiteral("Vellumo"), QStringLiteral("Layvo")).value(photoFolderKey).toString();
    for (const QString& folder : {last, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

void rememberPhotoFolder(const QStringList& chosen) {
    if (!chosen.isEmpty())
        QSettings(QStringLiteral("Vellumo"), QStringLiteral("Layvo"))
            .setValue(photoFolderKey, QFileInfo(chosen.first()).absolutePath());
}

// One file's result, taken on the main thread in list order; then the next file.
void takeLocalResult(Controller& work, const QStringList& files, qint64 index, QStringList failures,
                     LocalResult result) {
    if (work.closed) {
        if (!result.copy.isEmpty())
            QFile::remove(result.copy);
        work.localReader.reset();
        return;
    }
    if (result.photo) {
        work.photos.append(std::move(*result.photo));
        work.refresh();
        work.documentChanged();
    } else {
        failures.append(QFileInfo(files[index]).fileName() + QStringLiteral(": ") +
                        result.error->description());
    }
    work.addLocal(files, index + 1, failures);
}

} // namespace

namespace importframe {

void takeSnapshot(Controller& work) {
    work.importBefore = work.snapshot();
}

void startLocal(Controller& work, const QStringList& files) {
    work.setBusy(true);
    work.addLocal(files, 0, {});
}

} // namespace importframe

bool Controller::canStartImport() {
    return !busy && photos.isEmpty() && !projectURL && !isDirty();
}

void Controller::addFiles() {
    choosePhotos(false);
}

void Controller::appendFiles() {
    choosePhotos(true);
}

void Controller::choosePhotos(bool append) {
    if (busy)
        return;
    const auto chosen = dialogs::chooseFiles(
        {append ? QStringLiteral("Fotoğraf ekle") : QStringLiteral("Yeni iş için fotoğraf seç"),
         imageFilters(), true, photoPanelFolder()});
    if (!chosen)
        return;
    rememberPhotoFolder(*chosen);
    if (chosen->size() + (append ? photos.size() : 0) > importframe::photoLimit) {
        show(QStringLiteral("Bir çalışmada en fazla 100 fotoğraf olabilir."));
        return;
    }
    const PageSettings settings = currentSettings();
    Controller* target = this;
    if (!append && !canStartImport()) {
        target = newWork();
        if (!target)
            return;
        target->applySettings(settings);
    }
    importframe::takeSnapshot(*target);
    importframe::startLocal(*target, *chosen);
}

void Controller::addLocal(const QStringList& files, qint64 index, const QStringList& failures) {
    if (closed) {
        localReader.reset();
        return;
    }
    if (index >= files.size()) {
        localReader.reset();
        setBusy(false);
        finishImport();
        refresh();
        status->setText(QString::number(photos.size()) + QStringLiteral(" fotoğraf hazır."));
        if (!failures.isEmpty())
            show(failures.join(u'\n'));
        return;
    }
    status->setText(QStringLiteral("Fotoğraf okunuyor: ") + QString::number(index + 1) +
                    QStringLiteral(" / ") + QString::number(files.size()));
    // Files are read ahead on worker threads; results still arrive here one by one, in order.
    if (!localReader || localReader->files() != files)
        localReader = ImportReader::create(files, temporary(), index);
    localReader->take(index, [this, files, index, failures](LocalResult result) {
        takeLocalResult(*this, files, index, failures, std::move(result));
    });
}

void Controller::finishImport() {
    if (importBefore) {
        const DocumentSnapshot& before = *importBefore;
        if (photos.size() == before.photos.size()) {
            // Nothing arrived: put the work back as it was, settings included, with no undo step.
            applySnapshot(before);
        } else {
            recordSnapshot(before, QStringLiteral("Fotoğraf ekleme"));
        }
    }
    importBefore.reset();
    try {
        flushRecovery();
    } catch (const Error& error) {
        reportAutosaveError(error);
    }
    if (auto completion = std::exchange(importCompletion, {}))
        completion(true);
}
