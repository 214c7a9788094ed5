// Start-up: check mode, the support folder, the single-instance lock and the hand-over to an
// instance that already runs, the first works and the inbox timer.
#include "app/workspace.h"

#include "app/arguments.h"
#include "app/instancechannel.h"
#include "checks/checks.h"
#include "core/error.h"
#include "core/jsonread.h"
#include "core/supportfolder.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "platform/dialogs.h"
#include "platform/filelock.h"
#include "store/fileops.h"
#include "store/library.h"
#include "store/recovery.h"
#include "store/workfiles.h"
#include "updater/autoupdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

constexpr int inboxIntervalMs = 800;

// Nobody watches a check run's window: the reason goes where its caller looks, and the run fails.
void failCheckStart(const QString& what, const QString& path, const Error& error) {
    std::fprintf(
        stderr, "%s\n",
        qPrintable(what % QStringLiteral(" (") % path % QStringLiteral("): ") % error.description()));
    QCoreApplication::exit(1);
}

// A start that can neither run nor hand over says why and fails.
void failStart(bool testing, const QString& what, const QString& path, const Error& error) {
    if (testing) {
        failCheckStart(what, path, error);
        return;
    }
    dialogs::alert(QStringLiteral("Layvo açılamadı"),
                   what % QStringLiteral(" (") % path % QStringLiteral("): ") % error.description(),
                   dialogs::Style::Critical);
    QCoreApplication::exit(1);
}

} // namespace

void Workspace::launch() {
    testing = checkModeRequested(QCoreApplication::arguments());
    checkRun = checkRunRequested(QCoreApplication::arguments());
    const QString support = supportFolder();
    try {
        fileops::makeFolders(support);
    } catch (const Error& error) {
        if (testing) {
            failCheckStart(QStringLiteral("Destek klasörü oluşturulamadı"), support, error);
            return;
        }
        dialogs::alert(error.description(), QString(), dialogs::Style::Critical);
        terminate();
        return;
    }
    const QString lock = support + QStringLiteral("/workspace.lock");
    bool taken = false;
    try {
        taken = takeLock(lock);
    } catch (const Error& error) {
        // A lock that cannot be had at all is no other instance: nobody would take this start's
        // work or its jobs.
        failStart(testing, QStringLiteral("Kilit dosyası açılamadı"), lock, error);
        return;
    }
    if (!taken) {
        // Another instance runs: wake it, give it what this start was asked to open, and go.
        InstanceChannel::postInboxNotice();
        const QStringList files = testing ? QStringList() : deferredFiles;
        try {
            InstanceChannel::sendHandOver(files, files.isEmpty());
        } catch (const Error& error) {
            // Nothing would open here or there, and the clerk would not know why.
            failStart(testing, QStringLiteral("Zaten çalışan programa ulaşılamadı"),
                      InstanceChannel::serviceName, error);
            return;
        }
        terminate();
        return;
    }
    launched = true;
    removeUnrecordedSessions();
    installWhatsAppHotkey();
    m_channel = new InstanceChannel(this);
    connect(m_channel, &InstanceChannel::inboxNotice, this, &Workspace::inboxChanged);
    // Answered on a later turn, so the second start gets its reply before any dialog runs.
    connect(
        m_channel, &InstanceChannel::handedOver, this,
        [this](const QStringList& paths, bool reopenRequested) {
            openFiles(paths);
            if (reopenRequested)
                reopen();
        },
        Qt::QueuedConnection);
    m_channel->listen();
    if (testing) {
        const std::optional<QString> folder = documentCheckFolder(QCoreApplication::arguments());
        try {
            // The checks' report goes into this folder: a run without one could tell nobody.
            if (folder)
                fileops::makeFolders(*folder);
        } catch (const Error& error) {
            failCheckStart(QStringLiteral("Rapor klasörü oluşturulamadı"), *folder, error);
            return;
        }
        Work* work = newDocument();
        if (folder) {
            // After the launch has returned; nothing runs for a work that is gone by then.
            QMetaObject::invokeMethod(
                work, [this, work, folder = *folder] { runDocumentChecks(*work, folder); },
                Qt::QueuedConnection);
        }
        return;
    }
    WorkImports::removeLeftoverPastes();
    WorkImports::returnUnfinishedJobs();
    AutoUpdater::removeLeftoverFolders();
    if (!deferredFiles.isEmpty()) {
        const QStringList files = std::exchange(deferredFiles, {});
        for (const QString& file : files)
            openProject(file);
    } else {
        offerRecovery();
        if (documents.isEmpty())
            newDocument();
    }
    startInboxTimer();
    scanInbox();
}

void Workspace::removeUnrecordedSessions() {
    const QString sessions = supportFolder() + QStringLiteral("/Sessions");
    const QSet<QString> held = heldSessionFolders();
    QStringList left;
    for (const QString& name : ProjectStore::unrecordedSessions(sessions)) {
        if (!held.contains(sessions + QLatin1Char('/') + name))
            left.append(name);
    }
    // Nobody can offer these again, and no work of this run uses their names: the window need
    // not wait for them to go. A "Sessions" that is a link leads to somebody else's folder, which
    // is left alone.
    if (left.isEmpty())
        return;
    [[maybe_unused]] const QFuture<void> removal =
        QtConcurrent::run([sessions, left] { fileops::removeTreesIn(sessions, left); });
}

bool Workspace::reopen() {
    if (documents.isEmpty())
        newDocument();
    else if (Work* work = active())
        activate(work->sessionID);
    scanInbox();
    return true;
}

void Workspace::runDocumentChecks(Work& work, const QString& folder) {
    DocumentWindow* window = windowOf(work);
    if (!window)
        return;
    const WorkList works{
        [this](const std::optional<QUuid>& session) { return windowOf(*newDocument(session)); },
        [this](const QUuid& session) { activate(session); }, [this] { return documents.size(); }};
    ::runDocumentChecks(*window, folder, works);
}

bool Workspace::takeLock(const QString& path) {
    m_lockFile = filelock::open(path);
    if (m_lockFile < 0)
        throw systemError(errno);
    if (filelock::tryLockExclusive(m_lockFile))
        return true;
    const int failure = errno;
    if (failure == EWOULDBLOCK)
        return false;
    throw systemError(failure);
}

void Workspace::releaseLock() {
    filelock::release(std::exchange(m_lockFile, -1));
}

void Workspace::startInboxTimer() {
    m_inboxTimer = new QTimer(this);
    m_inboxTimer->setInterval(inboxIntervalMs);
    // The workspace is the connection's context, so a tick never reaches a destroyed workspace.
    connect(m_inboxTimer, &QTimer::timeout, this, &Workspace::scanInbox);
    m_inboxTimer->start();
}

namespace {

std::optional<QByteArray> fingerprintOf(const ProjectManifest& manifest) {
    try {
        return manifest.fingerprint();
    } catch (const Error&) {
        return std::nullopt;
    }
}

// A record worth offering: photos, a bundle, or a state that differs from the saved one.
bool worthOffering(const RecoveryRecord& record) {
    return !record.project.photos.isEmpty() || record.projectPath ||
           fingerprintOf(record.project) != record.savedFingerprint;
}

// A record and the name of the folder it was read from.
struct FoundRecord {
    RecoveryRecord record;
    QString folder;
};

// Of the folders of one session (its name in upper and in lower case) only the newest record
// is offered: one session is one work. The others stay where they are.
QList<FoundRecord> newestOfEachSession(const QList<FoundRecord>& oldestFirst) {
    QList<FoundRecord> kept;
    QSet<QUuid> sessions;
    for (auto found = oldestFirst.crbegin(); found != oldestFirst.crend(); ++found) {
        if (!sessions.contains(found->record.session)) {
            sessions.insert(found->record.session);
            kept.prepend(*found);
        }
    }
    return kept;
}

// The readable, valid records of "Sessions" worth offering, oldest first. Nothing is changed.
QList<FoundRecord> offeredRecords(const QString& sessions) {
    QList<FoundRecord> records;
    const QStringList entries = QDir(sessions).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& entry : entries) {
        try {
            RecoveryRecord record = ProjectStore::readRecovery(sessions + QLatin1Char('/') + entry);
            if (worthOffering(record))
                records.append(FoundRecord{std::move(record), entry});
        } catch (const Error&) {
            // Not offered and left where it is.
        }
    }
    std::stable_sort(records.begin(), records.end(), [](const FoundRecord& a, const FoundRecord& b) {
        return a.record.updated < b.record.updated;
    });
    return newestOfEachSession(records);
}

// Whether a record later in the list holds the same bundle: a bundle belongs to one work only.
bool bundleTakenLater(const QList<FoundRecord>& oldestFirst, qsizetype index) {
    const std::optional<QString>& bundle = oldestFirst.at(index).record.projectPath;
    if (!bundle)
        return false;
    return std::any_of(oldestFirst.cbegin() + index + 1, oldestFirst.cend(),
                       [&bundle](const FoundRecord& later) {
                           return later.record.projectPath &&
                                  resolvedPath(*later.record.projectPath) == resolvedPath(*bundle);
                       });
}

} // namespace

void Workspace::offerRecovery() {
    const QList<FoundRecord> records = offeredRecords(supportFolder() + QStringLiteral("/Sessions"));
    if (records.isEmpty() || !askToRestore(records.size()))
        return;
    // Each work lives on in the folder its record came from, whatever the case of its name.
    for (qsizetype i = 0; i < records.size(); ++i) {
        const FoundRecord& found = records.at(i);
        const bool ownName = found.folder == jsonread::uuidText(found.record.session);
        Work* work = newDocument(found.record.session, ownName ? QString() : found.folder);
        WorkFiles* files = WorkFiles::of(*work);
        if (!bundleTakenLater(records, i)) {
            files->restoreRecovery(found.record);
            continue;
        }
        // The newer record keeps the bundle; this one comes back as an unsaved work of its own.
        const QString bundle = *found.record.projectPath;
        files->restoreRecovery(
            withoutBundle(found.record, work->documentName), [work, files, bundle](bool restored) {
                if (!restored)
                    return;
                work->setStatus(WorkFiles::restoredBesideText(
                    bundle, QStringLiteral("daha yeni kaydıyla başka bir çalışmada açık.")));
                files->writeRecovery(); // its record no longer names the bundle
            });
    }
}

bool Workspace::askToRestore(qsizetype count) {
    const int answer = dialogs::ask(
        {QStringLiteral("Önceki çalışmalar bulundu"),
         QString::number(count) +
             QStringLiteral(" çalışma, son otomatik kayıtlarıyla geri yüklenebilir. Daha sonra derseniz "
                            "kurtarma dosyaları korunur."),
         {QStringLiteral("Çalışmaları geri yükle"), QStringLiteral("Daha sonra")}});
    return answer == 0;
}
