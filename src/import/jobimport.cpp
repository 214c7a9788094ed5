// Browser jobs: a job file taken into a work, its photos downloaded one after another, and the
// fallbacks for an original that cannot be fetched.
#include "import/workimports.h"

#include "core/addressrules.h"
#include "core/jsonread.h"
#include "core/printjob.h"
#include "core/supportfolder.h"
#include "editor/work.h"
#include "import/importframe.h"
#include "import/originaldownload.h"
#include "platform/dialogs.h"
#include "store/fileops.h"
#include "store/workfiles.h"
#include "store/library.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSet>
#include <QUrlQuery>
#include <QtConcurrent>
#include <cerrno>

namespace {

// 8 MiB, 8 × 1024 × 1024 bytes: the largest job file that is read at all.
constexpr qint64 jobFileLimit = 8'388'608;
const QString previewSuffix = QStringLiteral(" · önizleme");

Error invalidJobFile() {
    return issue(QStringLiteral("Geçersiz aktarım dosyası."));
}

// Only a file sitting directly in the support folder's Jobs folder, whose base name is a standard
// UUID, is read; a path elsewhere or an oversized or non-regular file is refused as invalid. A
// file that parses is still refused if validate throws.
PrintJob readJobFile(const QString& jobFile) {
    const QFileInfo info(jobFile);
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(supportFolder() + QStringLiteral("/Jobs")) ||
        !jsonread::standardUuid(info.completeBaseName()))
        throw invalidJobFile();
    // Read from the file that was measured: a pipe swapped in would never answer.
    const std::optional<QByteArray> bytes = fileops::readRegular(jobFile, jobFileLimit);
    if (!bytes)
        throw invalidJobFile();
    PrintJob job = PrintJob::fromJson(*bytes);
    job.validate();
    return job;
}

// The job's paper and photos per page over the work's own settings.
PageSettings withJobPage(PageSettings settings, const PrintJob& job) {
    settings.paper = job.paper;
    settings.count = job.count;
    settings.cropToFill = false;
    return settings;
}

// Writes fetched bytes as an image file of the work and reads it; a file that does not read
// as a photo is removed again. Runs on a worker thread.
std::variant<Photo, Error> decodeFile(const std::variant<QByteArray, Error>& result, const QString& file,
                                      const QString& title) {
    // A download error passes through unchanged, and nothing is written.
    if (const auto* error = std::get_if<Error>(&result))
        return *error;
    try {
        QFile out(file);
        const QByteArray& bytes = std::get<QByteArray>(result);
        // A short write or a failed flush counts as failure, so a half-written image is never read
        // as a photo.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
            throw fileError(out);
        out.close();
        return Photo::read(file, title);
    } catch (const Error& error) {
        // The partial file goes before the error is returned, so a failed photo leaves nothing in
        // the image folder.
        QFile::remove(file);
        return error;
    }
}

// A taken job stays in the inbox under a name no scan takes, until its photos are in the work:
// a program that ends before then gives it back at its next start.
const QLatin1String takenSuffix(".taken");

// A false return from rename is reported as EEXIST, and readJob shows it as a warning with the job
// left where it was.
QString setJobAside(const QString& jobFile) {
    const QString taken = jobFile + takenSuffix;
    if (!fileops::rename(jobFile, taken))
        throw systemError(EEXIST);
    return taken;
}

// The same for the same photo of the same job: made from the job's name and the photo's place.
QUuid jobPhotoId(const QString& jobFile, qsizetype index) {
    // A job name that is no UUID gives the null UUID as the namespace. For index 2 of the same job
    // file the same ID comes back on every call, which is how photosNotInAWork recognises photos
    // already taken.
    const QUuid job = jsonread::standardUuid(QFileInfo(jobFile).completeBaseName()).value_or(QUuid());
    return QUuid::createUuidV5(job, QString::number(index));
}

void openWebSearch(const QString& title) {
    QUrl search(QStringLiteral("https://www.google.com/search"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), title);
    query.addQueryItem(QStringLiteral("udm"), QStringLiteral("2"));
    search.setQuery(query);
    if (search.isValid())
        QDesktopServices::openUrl(search);
}

} // namespace

// Every check comes before setJobAside, the last step in the try, so any refusal leaves the job
// file untouched in the inbox and calls the completion with false.
void WorkImports::readJob(const QString& jobFile, bool append, std::function<void(bool)> completion) {
    PrintJob job;
    QList<QUuid> ids;
    try {
        const PrintJob whole = readJobFile(jobFile);
        job = whole;
        job.photos.clear();
        // ids stays parallel to the trimmed job.photos: entry k is the ID of the k-th photo still
        // missing, derived from its place in the whole job.
        for (const qsizetype index : photosNotInAWork(jobFile, whole, openWorks(m_work))) {
            job.photos.append(whole.photos[index]);
            ids.append(jobPhotoId(jobFile, index));
        }
        // Counts the photos already in the work, so 95 present and 6 new is refused.
        if (m_work.photos.size() + job.photos.size() > importframe::photoLimit)
            throw issue(QStringLiteral("Bir çalışmada en fazla 100 fotoğraf olabilir."));
        // Tries the job's page over the current settings before anything changes, so a page the
        // work would refuse stops the import here.
        withJobPage(m_work.currentSettings(), job).validate();
        m_takenJob = setJobAside(jobFile);
    } catch (const Error& error) {
        m_work.warn(error.description());
        if (completion)
            completion(false);
        return;
    }
    m_importCompletion = std::move(completion);
    // Callbacks capture the run number and drop their answer when it no longer matches, so a
    // stopped or replaced run cannot add photos.
    ++m_jobRun;
    m_jobPhotos = ids;
    takeSnapshot();
    // When appending, the work keeps its own page; otherwise the job's paper and count are applied
    // with whole photos in an automatic layout, and the manual layout is cleared.
    if (!append) {
        PageSettings settings = withJobPage(m_work.currentSettings(), job);
        settings.equalSize = false;
        settings.automaticLayout = true;
        m_work.applySettings(settings);
        m_work.clearManualLayout();
        m_work.announceSettings(); // the job's page is shown while its photos arrive
    }
    m_work.setBusy(true);
    downloadJob(job, 0, {});
}

// Gives back jobs set aside by a run that ended before its photos were in; a Jobs folder that
// cannot be listed is left for another start.
void WorkImports::returnUnfinishedJobs() {
    const QString folder = supportFolder() + QStringLiteral("/Jobs");
    QStringList names;
    try {
        names = fileops::entryNames(folder);
    } catch (const Error&) {
        return;
    }
    for (const QString& name : std::as_const(names)) {
        // Skips any entry that lacks the suffix, or whose name, with the suffix and five more
        // characters taken off, is not a standard UUID.
        if (!name.endsWith(takenSuffix) || !jsonread::standardUuid(name.chopped(takenSuffix.size() + 5)))
            continue;
        try {
            // Only a regular file is renamed back; a failed rename leaves it for the next start.
            if (fileops::entryStatus(folder + u'/' + name).regular)
                fileops::rename(folder + u'/' + name, folder + u'/' + name.chopped(takenSuffix.size()));
        } catch (const Error&) {
            // It waits for the next start.
        }
    }
}

// Undoes a running job: later answers are dropped, the download is released, the work returns to
// its state before the import, the job file goes back to the inbox and the caller hears false.
// Busy clears only after the recovery record is flushed.
void WorkImports::stopJob() {
    if (m_takenJob.isEmpty() || !m_importBefore)
        return; // none runs, or its photos are all in and it is ending
    ++m_jobRun;
    m_download.reset(); // its answer never comes
    m_work.applySnapshot(*std::exchange(m_importBefore, std::nullopt));
    m_work.setStatus(QString());
    const QString taken = std::exchange(m_takenJob, QString());
    try {
        fileops::rename(taken, taken.chopped(takenSuffix.size()));
    } catch (const Error&) {
        // Still set aside: the next start puts it back.
    }
    if (auto completion = std::exchange(m_importCompletion, {}))
        completion(false);
    m_files.flushRecoveryThen([this] { m_work.setBusy(false); });
}

// Gathers every photo ID held by the listed works, then returns the job indices whose derived ID
// is absent: for a job of three photos where photo 1 is already in a work, the result is {0, 2}.
QList<qsizetype> WorkImports::photosNotInAWork(const QString& jobFile, const PrintJob& job,
                                               const QList<Work*>& works) {
    QSet<QUuid> held;
    for (const Work* work : works) {
        for (const Photo& photo : std::as_const(work->photos))
            held.insert(photo.id);
    }
    QList<qsizetype> missing;
    for (qsizetype index = 0; index < job.photos.size(); ++index) {
        if (!held.contains(jobPhotoId(jobFile, index)))
            missing.append(index);
    }
    return missing;
}

void WorkImports::downloadJob(const PrintJob& job, qint64 index,
                              const QList<std::pair<qint64, QString>>& failures) {
    // A closed work ends the chain, and no later step is started.
    if (m_work.closed)
        return;
    const qint64 total = job.photos.size();
    // Past the last photo: the download is dropped and the finish step runs once the import has
    // been finished.
    if (index >= total) {
        m_download.reset();
        m_jobPhotos.clear();
        finishImport([this, job, total, failures] {
            // Its photos are in the work and on the disk: the job is done with.
            if (!m_takenJob.isEmpty())
                QFile::remove(std::exchange(m_takenJob, QString()));
            m_work.refresh();
            const qint64 failed = failures.size();
            m_work.setStatus(QString::number(m_work.photos.size()) +
                             QStringLiteral(" kaynak fotoğraf hazır. ") +
                             (failed ? QString::number(failed) +
                                           QStringLiteral(" görsel alınamadı; hata listesini kontrol edin.")
                                     : QStringLiteral("Yerleşimi kontrol edip yazdırın.")));
            if (!failed)
                return;
            dialogs::Alert alert;
            alert.message = QString::number(total - failed) + QStringLiteral(" görsel eklendi, ") +
                            QString::number(failed) + QStringLiteral(" görsel alınamadı.");
            QStringList lines;
            // The alert lists at most six failures, each with its number and error.
            for (qsizetype i = 0; i < std::min<qsizetype>(failed, 6); ++i)
                lines.append(failures[i].second);
            alert.informativeText = lines.join(QStringLiteral("\n\n"));
            alert.style = dialogs::Style::Warning;
            alert.buttons = {QStringLiteral("Tamam")};
            // The extra button opens the first failed photo's original address. Answer 1 opens it
            // only when that address exists, since without it there is no second button.
            const qint64 first = failures[0].first;
            const auto address = originalURL(job.photos[first].url);
            if (address)
                alert.buttons.append(QString::number(first + 1) + QStringLiteral(". görseli tarayıcıda aç"));
            // Escape counts as "Tamam", the first button.
            alert.escapeButton = 0;
            if (dialogs::ask(alert) == 1 && address)
                QDesktopServices::openUrl(*address);
        });
        return;
    }
    const PhotoRequest& request = job.photos[index];
    // The ID derived for this position in the job, or a fresh random one when the list has none
    // for this index.
    const QUuid id = m_jobPhotos.value(index, QUuid::createUuid());
    m_work.setStatus(QStringLiteral("Asıl dosya indiriliyor: ") + QString::number(index + 1) +
                     QStringLiteral(" / ") + QString::number(total));
    // On success the photo is appended and announced as an edit before the next index starts. On
    // failure a preview is offered, and a photo that is not added is recorded with its one-based
    // number and the source error.
    const auto arrived = [this, run = m_jobRun, job, index, id,
                          failures](const std::variant<Photo, Error>& result) {
        if (run != m_jobRun)
            return;
        if (const auto* photo = std::get_if<Photo>(&result)) {
            m_work.photos.append(*photo);
            m_work.refresh();
            m_work.documentChanged();
            downloadJob(job, index + 1, failures);
            return;
        }
        const Error sourceError = std::get<Error>(result);
        offerDownloadedPreview(
            job.photos[index], id, sourceError,
            [this, run, job, index, failures, sourceError](bool added) {
                if (run != m_jobRun)
                    return;
                // The failure list is copied at each step, so each step carries its own list
                // forward.
                auto next = failures;
                if (!added)
                    next.append({index, QString::number(index + 1) + QStringLiteral(". görsel: ") +
                                            sourceError.description()});
                downloadJob(job, index + 1, next);
            });
    };
    // A request with no usable original address takes the same path as a failed download, so its
    // preview can still be offered.
    const auto address = originalURL(request.url);
    if (!address) {
        decodeDownloadedPhoto(issue(QStringLiteral("Asıl görsel adresi bulunamadı.")), request.title, id,
                              arrived);
        return;
    }
    // m_download holds the one running download; closing the work cancels it.
    m_download = OriginalDownload::start(*address, false,
                                         [this, title = request.title, id, arrived](const auto& result) {
                                             decodeDownloadedPhoto(result, title, id, arrived);
                                         });
    connect(&m_work, &Work::closingFinished, m_download.get(), &OriginalDownload::cancel);
}

// Writes and reads the bytes on a worker thread. The result reaches the completion on the main
// thread unless the work has closed, in which case the file is removed and nothing is called.
void WorkImports::decodeDownloadedPhoto(const std::variant<QByteArray, Error>& result, const QString& title,
                                        const QUuid& id,
                                        std::function<void(const std::variant<Photo, Error>&)> completion) {
    if (m_work.closed)
        return;
    // Named by the photo's identity, which it takes from its name when it is read.
    const QString file = m_work.temporary() + u'/' + jsonread::uuidText(id) + QStringLiteral(".image");
    // Owned by the work's service: a work that is gone hears nothing back.
    auto* watcher = new QFutureWatcher<std::variant<Photo, Error>>(this);
    // The watcher deletes itself on a later turn, and a work that closed during decoding gets its
    // file removed instead of a photo.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, file, completion] {
        watcher->deleteLater();
        if (m_work.closed) {
            QFile::remove(file);
            return;
        }
        completion(watcher->result());
    });
    // decodeFile receives its own copies of the result, path and title, since it runs after this
    // method returns.
    watcher->setFuture(QtConcurrent::run(decodeFile, result, file, title));
}

// Tries the preview data carried in the request first, then the preview's download address, and
// only when neither exists opens the dialog with no preview. The preview is written under the same
// ID as the original would have used.
void WorkImports::offerDownloadedPreview(const PhotoRequest& request, const QUuid& id,
                                         const Error& sourceError, std::function<void(bool)> completion) {
    const QString title = request.title + previewSuffix;
    // A preview that failed to decode still opens the dialog, just without the button to use it.
    const auto offer = [this, request, sourceError, completion](const std::variant<Photo, Error>& result) {
        // A preview that failed only leaves the dialog without its choice.
        const auto* photo = std::get_if<Photo>(&result);
        choosePhotoAlternative(request, photo ? std::optional<Photo>(*photo) : std::nullopt, sourceError,
                               completion);
    };
    if (request.preview) {
        if (const auto bytes = previewData(*request.preview)) {
            decodeDownloadedPhoto(*bytes, title, id, offer);
            return;
        }
        if (const auto address = previewDownloadURL(*request.preview)) {
            m_download =
                OriginalDownload::start(*address, true, [this, title, id, offer](const auto& result) {
                    decodeDownloadedPhoto(result, title, id, offer);
                });
            connect(&m_work, &Work::closingFinished, m_download.get(), &OriginalDownload::cancel);
            return;
        }
    }
    choosePhotoAlternative(request, std::nullopt, sourceError, completion);
}

void WorkImports::choosePhotoAlternative(const PhotoRequest& request, const std::optional<Photo>& preview,
                                         const Error& sourceError, std::function<void(bool)> completion) {
    dialogs::Alert alert;
    alert.message = QStringLiteral("Asıl fotoğraf alınamadı");
    alert.informativeText = sourceError.description();
    alert.style = dialogs::Style::Warning;
    if (preview) {
        alert.informativeText += QStringLiteral("\n\nEldeki kopya ") + QString::number(preview->width) +
                                 QStringLiteral(" × ") + QString::number(preview->height) +
                                 QStringLiteral(" piksel. Baskıda daha az ayrıntı görünebilir.");
        alert.picture = preview->preview;
        alert.buttons.append(QStringLiteral("Eldeki görseli kullan"));
    }
    alert.buttons.append({QStringLiteral("Başka kaynak ara"), QStringLiteral("Bu görseli atla")});
    alert.returnChoosesFirst = false; // every answer is a deliberate one
    // A choice that matches no button, such as a dialog closed some other way, counts as skipping
    // the photo.
    const QString answer = alert.buttons.value(dialogs::ask(alert), QStringLiteral("Bu görseli atla"));
    if (preview && answer == QStringLiteral("Eldeki görseli kullan")) {
        m_work.photos.append(*preview);
        m_work.refresh();
        m_work.documentChanged();
        completion(true);
        return;
    }
    // An unused preview's file is deleted, so only photos in the work keep files.
    if (preview)
        QFile::remove(preview->file);
    if (answer == QStringLiteral("Başka kaynak ara"))
        openWebSearch(request.title);
    // Searching elsewhere and skipping both report false, so the photo counts among the failures.
    completion(false);
}
