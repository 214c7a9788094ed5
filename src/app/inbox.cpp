// The browser job inbox: when it is looked at, and by whom.
#include "app/workspace.h"
#include "core/error.h"
#include "core/jsonread.h"
#include "core/printjob.h"
#include "core/supportfolder.h"
#include "editor/controller.h"
#include "platform/dialogs.h"
#include "store/fileops.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMetaObject>
#include <algorithm>
#include <optional>

namespace {

constexpr qint64 jobSizeLimit = 8388608;

struct JobFile {
    QString path;
    QString name;
    QDateTime modified; // invalid when it could not be read: the most distant past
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

// The oldest job file, if any; a folder that cannot be listed is an empty inbox.
std::optional<JobFile> oldestJob() {
    const QDir folder(supportFolder() + QStringLiteral("/Jobs"));
    std::optional<JobFile> oldest;
    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (!isJobName(entry.fileName()))
            continue;
        const JobFile job{entry.filePath(), entry.fileName(), entry.lastModified()};
        if (!oldest || isOlder(job, *oldest))
            oldest = job;
    }
    return oldest;
}

// The size is looked at first, so an oversized file is never loaded. Anything but a plain file
// (a link, a folder, a pipe that would never answer) has no size to go by.
PrintJob readJobFile(const QString& path) {
    const fileops::OpenFile file = fileops::openForReading(path);
    if (!file.status.regular || file.status.size > jobSizeLimit)
        throw issue(QStringLiteral("Chrome aktarımı çok büyük."));
    const QByteArray bytes = fileops::read(file, jobSizeLimit + 1);
    if (bytes.size() > jobSizeLimit) // grew after it was measured
        throw issue(QStringLiteral("Chrome aktarımı çok büyük."));
    PrintJob job = PrintJob::fromJson(bytes);
    job.validate();
    return job;
}

// A job that cannot be taken in is set aside under a new name, so the next scan moves on.
void setAside(const QString& path) {
    const QString failed = supportFolder() + QStringLiteral("/FailedJobs");
    QDir().mkpath(failed);
    QFile::rename(path, failed + QLatin1Char('/') + jsonread::uuidText(QUuid::createUuid()) +
                            QStringLiteral(".json"));
}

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
    if (Controller* work = active(); work && work->busy)
        return;
    incoming = true;
    try {
        const PrintJob job = readJobFile(next->path);
        Controller* target = active();
        bool append = false;
        if (!target) {
            target = newDocument();
        } else if (!target->canStartImport()) {
            activate(target->sessionID);
            dialogs::Alert question{QStringLiteral("Tarayıcıdan gelen görseller"),
                                    QString::number(job.photos.size()) % QStringLiteral(" görsel “") %
                                        target->documentName % QStringLiteral("” çalışmasına eklensin mi?"),
                                    {QStringLiteral("Mevcut çalışmaya ekle"),
                                     QStringLiteral("Yeni çalışma aç"), QStringLiteral("Vazgeç")}};
            question.window = target->window.get(); // in front by now, though maybe not yet active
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
        target->readJob(next->path, append);
        activate(target->sessionID);
    } catch (const Error& error) {
        setAside(next->path);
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
            if (Controller* work = active())
                activate(work->sessionID);
            scanInbox();
        },
        Qt::QueuedConnection);
}
