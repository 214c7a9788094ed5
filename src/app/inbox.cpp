// The browser job inbox: when it is looked at, and by whom.
#include "app/workspace.h"
#include "core/error.h"
#include "core/jsonread.h"
#include "core/printjob.h"
#include "core/supportfolder.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "platform/dialogs.h"
#include "store/fileops.h"
#include "store/workfiles.h"
#include "window/documentwindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <unistd.h>

namespace {

constexpr qint64 jobSizeLimit = 8388608;

struct JobFile {
    QString path;
    QString name;
    QDateTime modified; // invalid when it could not be read: the most distant past
    qint64 size = -1;

    // The file as it is now: what was learnt of it holds until it changes.
    QString key() const {
        return name % u' ' % QString::number(size) % u' ' % QString::number(modified.toMSecsSinceEpoch());
    }
};

// "<UUID>.json" directly in the folder, the UUID in either case; anything else stays untouched.
bool isJobName(const QString& name) {
    return name.endsWith(QLatin1String(".json")) && jsonread::standardUuid(name.chopped(5)).has_value();
}

bool isOlder(const JobFile& a, const JobFile& b) {
    if (a.modified.isValid() != b.modified.isValid())
        return !a.modified.isValid();
    if (a.modified != b.modified)
        return a.modified < b.modified;
    return a.name < b.name;
}

// The job names of the folder. The folder is listed every scan and may hold anything in any
// number, so only names are read, and a name is decoded only when its length and ending fit.
// A folder that cannot be listed has none.
QStringList jobNames(const QString& folder) {
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return {};
    QStringList names;
    constexpr size_t uuidLength = 36;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
        if (std::strlen(entry->d_name) != uuidLength + 5 ||
            std::strcmp(entry->d_name + uuidLength, ".json") != 0)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (isJobName(name))
            names.append(name);
    }
    const bool failed = errno != 0;
    closedir(dir);
    return failed ? QStringList() : names;
}

QString jobsFolder() {
    return supportFolder() + QStringLiteral("/Jobs");
}

// The job files of the inbox, oldest first; a folder that cannot be listed is an empty inbox.
QList<JobFile> jobFiles() {
    const QString folder = jobsFolder();
    QList<JobFile> files;
    for (const QString& name : jobNames(folder)) {
        const QFileInfo entry(folder + u'/' + name);
        files.append(JobFile{entry.filePath(), name, entry.lastModified(), entry.size()});
    }
    std::sort(files.begin(), files.end(), isOlder);
    return files;
}

// The size is looked at first, so an oversized file is never loaded. Anything but a plain file
// (a link, a folder, a pipe that would never answer) has no size to go by.
PrintJob readJobFile(const QString& path) {
    const std::optional<QByteArray> bytes = fileops::readRegular(path, jobSizeLimit);
    if (!bytes)
        throw issue(QStringLiteral("Chrome aktarımı çok büyük."));
    PrintJob job = PrintJob::fromJson(*bytes);
    job.validate();
    return job;
}

// A job that cannot be taken in is set aside under a new name, so the next scan moves on.
// False when it stays where it is.
bool setAside(const QString& path) {
    const QString failed = supportFolder() + QStringLiteral("/FailedJobs");
    QDir().mkpath(failed);
    // A plain rename: a copy in its place would cost a whole job at every try of a stuck one.
    try {
        return fileops::rename(path, failed + QLatin1Char('/') + jsonread::uuidText(QUuid::createUuid()) +
                                         QStringLiteral(".json"));
    } catch (const Error&) {
        return false;
    }
}

// Whether files can be removed from the inbox now (not a read-only or closed folder).
bool inboxTakesChanges() {
    return ::access(QFile::encodeName(jobsFolder()).constData(), W_OK | X_OK) == 0;
}

} // namespace

void Workspace::scanInbox() {
    // Nothing is taken in before launch, in check mode, during a hand-over or a quit, or while a
    // dialog runs (the next tick makes the scan up).
    if (!launched || testing || incoming || terminating || QApplication::activeModalWidget())
        return;
    // Jobs wait while the work in front is busy, and while a work is still being restored: the
    // photos of a job given back after a kill may be among its own.
    if (Work* work = active(); work && work->busy)
        return;
    if (std::any_of(documents.cbegin(), documents.cend(),
                    [](const Work* work) { return WorkFiles::of(*work)->restoreRunning(); }))
        return;
    const QList<JobFile> files = jobFiles();
    std::erase_if(m_jobNotes, [&files](const auto& note) {
        return std::none_of(files.cbegin(), files.cend(),
                            [&note](const JobFile& file) { return file.key() == note.first; });
    });
    // A job the file system keeps in place had its one alert; it is passed over, so the jobs
    // behind it go on in order: set aside quietly once it can be, or taken up again once the
    // inbox takes changes.
    for (const JobFile& file : files) {
        const auto note = m_jobNotes.find(file.key());
        if (note != m_jobNotes.end() && note->second.kind == JobNote::Unmovable) {
            if (setAside(file.path))
                m_jobNotes.erase(note);
            continue;
        }
        if (note != m_jobNotes.end() && note->second.kind == JobNote::Stuck) {
            if (!inboxTakesChanges())
                continue;
            m_jobNotes.erase(note);
        }
        incoming = true;
        takeJob(file.path, file.key());
        incoming = false;
        return;
    }
}

void Workspace::takeJob(const QString& path, const QString& key) {
    // A refused job is not read again while it is unchanged: the work reads it once it is handed over.
    const auto note = m_jobNotes.find(key);
    const bool refused = note != m_jobNotes.end();
    try {
        qsizetype photos = refused ? note->second.photos : 0;
        if (!refused) {
            // A job given back after a kill brings only the photos that are in no work yet; one
            // whose photos are all in is done with.
            const PrintJob job = readJobFile(path);
            photos = WorkImports::photosNotInAWork(path, job, documents).size();
            if (photos == 0) {
                QFile file(path);
                if (!file.remove())
                    throw fileError(file);
                m_jobNotes.erase(key);
                return;
            }
        }
        Work* target = active();
        bool append = false;
        if (!target) {
            target = newDocument();
        } else if (refused || !WorkImports::of(*target)->canStartImport()) {
            // Once refused, a job goes nowhere again without the user's word.
            activate(target->sessionID);
            dialogs::Alert question{QStringLiteral("Tarayıcıdan gelen görseller"),
                                    QString::number(photos) % QStringLiteral(" görsel “") %
                                        target->documentName % QStringLiteral("” çalışmasına eklensin mi?"),
                                    {QStringLiteral("Mevcut çalışmaya ekle"),
                                     QStringLiteral("Yeni çalışma aç"), QStringLiteral("Vazgeç")}};
            question.window = windowOf(*target); // in front by now, though maybe not yet active
            const int choice = dialogs::ask(question);
            // Ended by a quit, or closed without an answer: the job waits in the inbox for the
            // next scan or the next start.
            if (terminating || choice < 0)
                return;
            if (choice == 0) {
                append = true;
            } else if (choice == 1) {
                target = newDocument();
            } else {
                QFile file(path);
                if (!file.remove())
                    throw fileError(file);
                m_jobNotes.erase(key);
                return;
            }
        }
        // The work reads the file again and shows its own refusals. A refused job stays and is
        // asked about at the next scan; in an inbox that takes no changes it waits until it does.
        WorkImports::of(*target)->readJob(path, append);
        if (fileops::exists(path))
            m_jobNotes[key] =
                inboxTakesChanges() ? JobNote{JobNote::Refused, photos} : JobNote{JobNote::Stuck};
        else
            m_jobNotes.erase(key);
        activate(target->sessionID);
    } catch (const Error& error) {
        if (setAside(path))
            m_jobNotes.erase(key);
        else
            m_jobNotes[key] = JobNote{JobNote::Unmovable};
        dialogs::alert(error.description(), QString(), dialogs::Style::Critical);
    }
}

void Workspace::inboxChanged() {
    if (testing)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (Work* work = active())
                activate(work->sessionID);
            scanInbox();
        },
        Qt::QueuedConnection);
}
