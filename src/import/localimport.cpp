// The import frame every way of adding photos shares, and photos from files the user chooses.
#include "import/workimports.h"

#include "core/usersettings.h"
#include "editor/work.h"
#include "import/importframe.h"
#include "import/importreader.h"
#include "platform/filepanel.h"
#include "platform/memory.h"
#include "store/workfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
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
const QString photoPanelKey = QStringLiteral("photoPanel");

// Where the photo panel opens: the folder photos last came from, else the user's pictures,
// else home; never the program's working folder.
QString photoPanelFolder() {
    const QString last = usersettings::value(photoFolderKey).toString();
    for (const QString& folder : {last, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

void rememberPhotoFolder(const QStringList& chosen) {
    if (!chosen.isEmpty())
        usersettings::setValue(photoFolderKey, QFileInfo(chosen.first()).absolutePath());
}

// The panel's own memory (its recent folders, sidebar and columns) is kept with our settings.
dialogs::OpenPanel photoPanel(bool append) {
    dialogs::OpenPanel panel{append ? QStringLiteral("Fotoğraf ekle")
                                    : QStringLiteral("Yeni iş için fotoğraf seç"),
                             imageFilters(), true, photoPanelFolder()};
    panel.state = usersettings::value(photoPanelKey).toByteArray();
    panel.keepState = [](const QByteArray& state) { usersettings::setValue(photoPanelKey, state); };
    return panel;
}

} // namespace

// One file's result, taken on the main thread in list order; then the next file.
void WorkImports::takeLocalResult(const QStringList& files, qint64 index, QStringList failures,
                                  LocalResult result) {
    if (m_work.closed) {
        if (!result.copy.isEmpty())
            QFile::remove(result.copy);
        endLocal();
        return;
    }
    if (result.photo) {
        m_work.photos.append(std::move(*result.photo));
        m_work.refresh();
        m_work.documentChanged();
    } else {
        failures.append(QFileInfo(files[index]).fileName() + QStringLiteral(": ") +
                        result.error->description());
    }
    addLocal(files, index + 1, failures);
}

void WorkImports::takeSnapshot() {
    m_importBefore = m_work.snapshot();
}

void WorkImports::takeSettings(const PageSettings& settings) {
    m_work.applySettings(settings);
    m_work.announceSettings();
}

void WorkImports::startLocal(const QStringList& files) {
    m_work.setBusy(true);
    addLocal(files, 0, {});
}

bool WorkImports::canStartImport() {
    return !m_work.busy && m_work.photos.isEmpty() && !m_work.projectPath && !isDirty(m_work);
}

void WorkImports::addFiles() {
    choosePhotos(false);
}

void WorkImports::appendFiles() {
    choosePhotos(true);
}

void WorkImports::choosePhotos(bool append) {
    if (m_work.busy)
        return;
    const auto chosen = dialogs::chooseFiles(photoPanel(append));
    if (!chosen)
        return;
    rememberPhotoFolder(*chosen);
    if (chosen->size() + (append ? m_work.photos.size() : 0) > importframe::photoLimit) {
        m_work.warn(QStringLiteral("Bir çalışmada en fazla 100 fotoğraf olabilir."));
        return;
    }
    const PageSettings settings = m_work.currentSettings();
    WorkImports* target = this;
    if (!append && !canStartImport()) {
        target = newWork();
        if (!target)
            return;
        target->takeSettings(settings);
    }
    target->takeSnapshot();
    target->startLocal(*chosen);
}

void WorkImports::addLocal(const QStringList& files, qint64 index, const QStringList& failures) {
    if (m_work.closed) {
        endLocal();
        return;
    }
    if (index >= files.size()) {
        endLocal();
        finishImport([this, failures] {
            m_work.refresh();
            m_work.setStatus(QString::number(m_work.photos.size()) + QStringLiteral(" fotoğraf hazır."));
            if (!failures.isEmpty())
                m_work.warn(failures.join(u'\n'));
        });
        return;
    }
    m_work.setStatus(QStringLiteral("Fotoğraf okunuyor: ") + QString::number(index + 1) +
                     QStringLiteral(" / ") + QString::number(files.size()));
    // Files are read ahead on worker threads; results still arrive here one by one, in order.
    if (!m_localReader || m_localReader->files() != files)
        m_localReader = ImportReader::create(files, m_work.temporary(), index);
    m_localReader->take(index, [this, files, index, failures](LocalResult result) {
        takeLocalResult(files, index, failures, std::move(result));
    });
}

void WorkImports::endLocal() {
    m_localReader.reset();
    if (!m_pastedFile.isEmpty())
        QFile::remove(std::exchange(m_pastedFile, QString()));
}

void WorkImports::finishImport(std::function<void()> report) {
    if (m_importBefore) {
        const DocumentSnapshot& before = *m_importBefore;
        if (m_work.photos.size() == before.photos.size()) {
            // Nothing arrived: put the work back as it was, settings included, with no undo step.
            m_work.applySnapshot(before);
        } else {
            m_work.recordSnapshot(before, QStringLiteral("Fotoğraf ekleme"));
        }
    }
    m_importBefore.reset();
    m_files.flushRecoveryThen([this, report = std::move(report)] {
        m_work.setBusy(false);
        returnFreedMemorySoon(); // what the readers decoded and copied
        if (auto completion = std::exchange(m_importCompletion, {}))
            completion(true);
        report();
    });
}
