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

namespace {

constexpr qint64 jobSizeLimit = 8388608;

struct JobFile {
    QString path;
    QString name;
    QDateTime modified; // invalid when it could not be read: the most distant past
    qint64 size = -1;

    // The file as it is now: a failure is shown once for it, not for a new file of that name.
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

// The oldest job file, if any; a folder that cannot be listed is an empty inbox.
std::optional<JobFile> oldestJob() {
    const QString folder = supportFolder() + QStringLiteral("/Jobs");
    std::optional<JobFile> oldest;
    for (const QString& name : jobNames(folder)) {
        const QFileInfo entry(folder + u'/' + name);
        const JobFile job{entry.filePath(), name, entry.lastModified(), entry.size()};
        if (!oldest || isOlder(job, *oldest))
            oldest = job;
    }
    return oldest;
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
    return QFile::rename(path, failed + QLatin1Char('/') + jsonread::uuidText(QUuid::createUuid()) +
                                   QStringLiteral(".json"));
}

// Keeps every alert of a scan from the screen while it lives.
class QuietAlerts {
public:
    QuietAlerts() : m_previous(dialogs::setHandler([](const dialogs::Alert&) { return -1; })) {}
    ~QuietAlerts() { dialogs::setHandler(std::move(m_previous)); }
    QuietAlerts(const QuietAlerts&) = delete;
    QuietAlerts& operator=(const QuietAlerts&) = delete;

private:
    dialogs::Handler m_previous;
};

} // namespace

void Workspace::scanInbox() {
    // Nothing is taken in before launch, in check mode, during a hand-over or a quit, or while a
    // dialog runs (the next tick makes the scan up).
    if (!launched || testing || incoming || terminating || QApplication::activeModalWidget())
        return;
    const std::optional<JobFile> next = oldestJob();
    if (!next)
        return;
    // The job waits while the work in front is busy.
    if (Work* work = active(); work && work->busy)
        return;
    // A job whose failure was shown once is tried again at every scan without a word: no
    // question, no alert, no work brought forward.
    const bool reported = m_reportedJobs.contains(next->key());
    incoming = true;
    try {
        const PrintJob job = readJobFile(next->path);
        Work* target = active();
        bool append = false;
        if (!target) {
            target = newDocument();
        } else if (!WorkImports::of(*target)->canStartImport()) {
            if (reported) {
                incoming = false;
                return;
            }
            activate(target->sessionID);
            dialogs::Alert question{QStringLiteral("Tarayıcıdan gelen görseller"),
                                    QString::number(job.photos.size()) % QStringLiteral(" görsel “") %
                                        target->documentName % QStringLiteral("” çalışmasına eklensin mi?"),
                                    {QStringLiteral("Mevcut çalışmaya ekle"),
                                     QStringLiteral("Yeni çalışma aç"), QStringLiteral("Vazgeç")}};
            question.window = windowOf(*target); // in front by now, though maybe not yet active
            const int choice = dialogs::ask(question);
            if (choice == 0) {
                append = true;
            } else if (choice == 1) {
                target = newDocument();
            } else {
                QFile file(next->path);
                if (!file.remove())
                    throw fileError(file);
                incoming = false;
                return;
            }
        }
        // The work reads the file again and reports its own refusals; a refused job stays.
        {
            std::optional<QuietAlerts> quiet;
            if (reported)
                quiet.emplace();
            WorkImports::of(*target)->readJob(next->path, append);
        }
        const bool refused = fileops::exists(next->path);
        if (refused)
            m_reportedJobs.insert(next->key());
        if (!(refused && reported))
            activate(target->sessionID);
    } catch (const Error& error) {
        if (!setAside(next->path))
            m_reportedJobs.insert(next->key());
        if (!reported)
            dialogs::alert(error.description(), QString(), dialogs::Style::Critical);
    }
    incoming = false;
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
