// Checking, unpacking and handing over a downloaded update archive.
#include "updater/autoupdater.h"

#include "core/filewrite.h"
#include "store/fileops.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <QtConcurrent>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const QString unpackFailed = QStringLiteral("Güncelleme paketi açılamadı.");

Error filesystemError(const std::error_code& code) {
    return Error(QStringLiteral("POSIX"), code.value(), QString::fromStdString(code.message()));
}

Error processError(const QProcess& process) {
    return Error(QStringLiteral("QProcess"), process.error(), process.errorString());
}

void makeFolders(const QString& path) {
    std::error_code code;
    fs::create_directories(fs::path(path.toStdString()), code);
    if (code)
        throw filesystemError(code);
}

// Ends the attempt when it has been asked to stop.
void stopIfAsked(const std::atomic_bool* stop) {
    if (stop && stop->load())
        throw systemError(ECANCELED);
}

// unzip ends with this process, even a killed one, so it never goes on filling a folder that
// nobody will use.
void endWithThisProcess(QProcess& process) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
}

// Waits for the started program; a stop asked meanwhile ends it.
void awaitProcess(QProcess& process, const std::atomic_bool* stop) {
    while (!process.waitForFinished(50) && process.state() != QProcess::NotRunning) {
        if (stop && stop->load()) {
            process.kill();
            process.waitForFinished(-1);
            throw systemError(ECANCELED);
        }
    }
}

bool outside(const fs::path& path, const fs::path& root) {
    const fs::path inside = path.lexically_relative(root);
    return inside.empty() || *inside.begin() == "..";
}

// A link whose target leaves `root` (a real path): as written (absolute, or climbing out with
// ".."), or once the links on its way are followed as the file system has them now.
bool pointsOutside(const fs::path& link, const fs::path& root) {
    std::error_code code;
    const fs::path target = fs::read_symlink(link, code);
    if (code || target.is_absolute() || outside((link.parent_path() / target).lexically_normal(), root))
        return true;
    const fs::path resolved = fs::weakly_canonical(link.parent_path() / target, code);
    return code || outside(resolved, root);
}

// unzip never writes through a link it has unpacked; a link that merely points out of
// `folder` is ours to refuse.
void refuseLinksOut(const QString& folder) {
    std::error_code code;
    const fs::path root = fs::canonical(fs::path(folder.toStdString()), code);
    if (code)
        throw filesystemError(code);
    QDirIterator walk(QString::fromStdString(root.string()),
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry = walk.nextFileInfo();
        if (entry.isSymLink() && pointsOutside(fs::path(entry.filePath().toStdString()), root))
            throw issue(unpackFailed);
    }
}

// An entry name that unzip would have to rewrite to keep it inside the folder: absolute, or
// with a ".." step (either separator, as unzip reads both).
bool leavesFolder(const QString& name) {
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return true;
    const QStringList steps = QString(name).replace(u'\\', u'/').split(u'/');
    return steps.contains(QStringLiteral(".."));
}

// unzip drops such steps silently and unpacks the rest; an archive that needs it is refused.
void refuseEntriesOut(const QString& zip, const std::atomic_bool* stop) {
    QProcess list;
    list.setStandardInputFile(QProcess::nullDevice());
    endWithThisProcess(list);
    list.start(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-Z1"), zip});
    if (!list.waitForStarted(-1))
        throw processError(list);
    awaitProcess(list, stop);
    if (list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0)
        throw issue(unpackFailed);
    const QList<QByteArray> names = list.readAllStandardOutput().split('\n');
    for (const QByteArray& name : names) {
        if (leavesFolder(QString::fromUtf8(name)))
            throw issue(unpackFailed);
    }
}

void unpack(const QString& zip, const QString& folder, const std::atomic_bool* stop) {
    refuseEntriesOut(zip, stop);
    QProcess unzip;
    // A duplicate entry would make unzip ask on its input; without one it answers "none".
    unzip.setStandardInputFile(QProcess::nullDevice());
    unzip.setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(unzip);
    unzip.start(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), folder});
    if (!unzip.waitForStarted(-1))
        throw processError(unzip);
    awaitProcess(unzip, stop);
    if (unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        throw issue(unpackFailed);
    refuseLinksOut(folder);
}

const QString noBundle = QStringLiteral("Güncelleme paketinde .app uygulaması bulunamadı.");

// The first top-level entry named *.app, in the order the folder lists them.
QString newBundleIn(const QString& folder) {
    std::error_code code;
    for (fs::directory_iterator entry(fs::path(folder.toStdString()), code), end; !code && entry != end;
         entry.increment(code)) {
        if (entry->path().extension() == ".app")
            return QString::fromStdString(entry->path().string());
    }
    if (code)
        throw filesystemError(code);
    throw issue(noBundle);
}

// What the installer starts afterwards must be there: a real folder with an executable
// bin/Layvo of its own.
void requireApplication(const QString& bundle) {
    const fs::path folder(bundle.toStdString());
    std::error_code code;
    const fs::file_status self = fs::symlink_status(folder, code);
    const fs::file_status program = fs::symlink_status(folder / "bin" / "Layvo", code);
    if (self.type() != fs::file_type::directory || program.type() != fs::file_type::regular ||
        (program.permissions() & fs::perms::owner_exec) == fs::perms::none)
        throw issue(noBundle);
}

// Copies one regular file with its permission bits, keeping the system's own reason for a
// failure (a full disk says so).
void copyFile(const fs::path& from, const fs::path& to, fs::perms mode) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw systemError(errno);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int failure = errno;
        ::close(in);
        throw systemError(failure);
    }
    int failure = 0;
    char buffer[65536];
    for (ssize_t got = 1; got > 0 && !failure;) {
        got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno != EINTR)
            failure = errno;
        for (ssize_t done = 0; got > 0 && done < got && !failure;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno != EINTR)
                failure = errno;
            done += std::max<ssize_t>(put, 0);
        }
    }
    if (!failure && ::fchmod(out, mode_t(mode)) != 0)
        failure = errno;
    if (::close(out) != 0 && !failure)
        failure = errno;
    ::close(in);
    if (failure)
        throw systemError(failure);
}

// Copies a folder as it is: folders, regular files, and links as links. Folders get their own
// permissions last, so a read-only one still takes its content.
void copyTree(const fs::path& from, const fs::path& to) {
    std::error_code code;
    std::vector<std::pair<fs::path, fs::perms>> folders{{to, fs::status(from, code).permissions()}};
    fs::create_directory(to, code);
    fs::recursive_directory_iterator walk;
    if (!code)
        walk = fs::recursive_directory_iterator(from, code);
    for (; !code && walk != fs::recursive_directory_iterator(); walk.increment(code)) {
        const fs::path copy = to / walk->path().lexically_relative(from);
        const fs::file_status status = walk->symlink_status(code);
        if (!code && status.type() == fs::file_type::directory) {
            fs::create_directory(copy, code);
            folders.emplace_back(copy, status.permissions());
        } else if (!code && status.type() == fs::file_type::symlink) {
            const fs::path target = fs::read_symlink(walk->path(), code);
            if (!code)
                fs::create_symlink(target, copy, code);
        } else if (!code && status.type() == fs::file_type::regular) {
            copyFile(walk->path(), copy, status.permissions());
        }
        if (code)
            break;
    }
    for (auto folder = folders.rbegin(); !code && folder != folders.rend(); ++folder)
        fs::permissions(folder->first, folder->second, code);
    if (code)
        throw filesystemError(code);
}

// Moves the new bundle beside the running one, onto its file system, while the program still
// runs: a parent that takes no new entry (read-only, not ours, full) fails here, where it can
// be reported, and the installer's swap needs nothing but renames.
QString placeBeside(const QString& bundle, const QString& running) {
    const fs::path from(bundle.toStdString());
    const fs::path to(running.toStdString() + ".new");
    std::error_code code;
    fs::remove_all(to, code);
    if (!code)
        fs::rename(from, to, code);
    if (code && code != std::errc::cross_device_link)
        throw filesystemError(code);
    if (code) {
        try {
            copyTree(from, to);
        } catch (const Error&) {
            fs::remove_all(to, code); // the failure to place it is the one to report
            throw;
        }
        fs::remove_all(from, code); // what stays behind is in the update folder
    }
    return QString::fromStdString(to.string());
}

const QLatin1String folderPrefix("VellumoUpdate-");
const QLatin1String scriptName("apply-update.sh");

// A new update folder in the temporary folder, locked for as long as its attempt may use it.
std::pair<QString, std::shared_ptr<fileops::Descriptor>> makeUpdateFolder() {
    fileops::makeFolders(QDir::tempPath());
    for (int attempt = 1;; ++attempt) {
        const QString path = QDir::tempPath() + u'/' + folderPrefix +
                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (auto lock = fileops::makeLockedFolder(path))
            return {path, std::make_shared<fileops::Descriptor>(std::move(*lock))};
        // A start's sweep took the new folder before it was locked: a new name does.
        if (attempt == 3)
            throw systemError(EAGAIN);
    }
}

// Removes a folder made for an attempt that then failed.
struct FolderOnFailure {
    QString folder;
    int failures = std::uncaught_exceptions();
    ~FolderOnFailure() {
        if (std::uncaught_exceptions() > failures) {
            std::error_code ignored; // the failure being reported matters more
            fs::remove_all(fs::path(folder.toStdString()), ignored);
        }
    }
};

} // namespace

QByteArray installerScript() {
    // Waits for the application to end, keeps the old folder until the new one is in place,
    // and starts the program in a session of its own: the new one, or the old one again when
    // the swap failed. The new folder lies beside the old one, so the swap is two renames; -T
    // keeps mv from moving a folder into one that is in the way.
    return QByteArrayLiteral("#!/bin/sh\n"
                             "PID=\"$1\"\n"
                             "SRC=\"$2\"\n"
                             "DST=\"$3\"\n"
                             "while kill -0 \"$PID\" 2>/dev/null; do sleep 0.2; done\n"
                             "STATUS=1\n"
                             "if rm -rf \"$DST.bak\" && mv -T \"$DST\" \"$DST.bak\"; then\n"
                             "  if mv -T \"$SRC\" \"$DST\"; then\n"
                             "    STATUS=0\n"
                             "    rm -rf \"$DST.bak\"\n"
                             "  else\n"
                             "    rm -rf \"$DST\"\n"
                             "    mv -T \"$DST.bak\" \"$DST\"\n"
                             "  fi\n"
                             "fi\n"
                             "rm -rf \"$SRC\"\n"
                             "setsid \"$DST/bin/Layvo\" </dev/null >/dev/null 2>&1 &\n"
                             "exit $STATUS");
}

ArchiveWriter::ArchiveWriter() {
    try {
        std::tie(m_folder, m_lock) = makeUpdateFolder();
        m_file = std::make_shared<AtomicFile>(m_folder + QStringLiteral("/update.zip"));
    } catch (const Error& error) {
        m_failure = error;
    }
}

ArchiveWriter::~ArchiveWriter() {
    discard();
}

void ArchiveWriter::discard() {
    if (m_handedOn)
        return;
    m_file.reset(); // drops the unfinished file
    if (!m_failure)
        m_failure = systemError(ECANCELED);
    std::error_code ignored; // nothing is left to report it to
    if (!m_folder.isEmpty())
        fs::remove_all(fs::path(m_folder.toStdString()), ignored);
}

void ArchiveWriter::append(const QByteArray& bytes) {
    if (m_failure)
        return;
    m_hash.addData(bytes);
    try {
        m_file->write(bytes);
    } catch (const Error& error) {
        m_failure = error;
    }
}

ArchiveFile ArchiveWriter::finish() {
    m_handedOn = true;
    return ArchiveFile{m_folder, QString::fromLatin1(m_hash.result().toHex()), std::move(m_file), m_failure,
                       m_lock};
}

void AutoUpdater::verifyAndApplyZip(const ArchiveFile& archive, const QString& expectedSha256,
                                    const std::atomic_bool* stop) {
    const QString& folder = archive.folder;
    const FolderOnFailure removal{folder};
    if (archive.failure)
        throw *archive.failure;
    if (archive.sha256 != expectedSha256.toLower())
        throw issue(QStringLiteral("İndirilen güncelleme dosyasının SHA-256 doğrulaması başarısız oldu."));
    stopIfAsked(stop);
    archive.file->commit();
    stopIfAsked(stop);

    const QString zip = folder + QStringLiteral("/update.zip");
    const QString extracted = folder + QStringLiteral("/extracted");
    makeFolders(extracted);
    unpack(zip, extracted, stop);
    const QString bundle = newBundleIn(extracted);
    requireApplication(bundle);
    refuseLinksOut(bundle); // only the bundle is installed: its links must stay in it
    stopIfAsked(stop);

    const InstallTarget target = shared().installTarget();
    const QString staged = placeBeside(bundle, target.bundle);
    const FolderOnFailure unstaged{staged};
    stopIfAsked(stop);
    // The archive and what else it held are spent once the bundle lies beside the program.
    // Left behind, they would only fill the temporary folder; a failure to remove them spoils
    // nothing, so the installation goes on.
    std::error_code spent;
    fs::remove(fs::path(zip.toStdString()), spent);
    fs::remove_all(fs::path(extracted.toStdString()), spent);
    const QString script = folder + u'/' + scriptName;
    writeFileAtomically(script, installerScript());
    std::error_code code;
    fs::permissions(fs::path(script.toStdString()), fs::perms::owner_all, fs::perm_options::replace, code);
    if (code)
        throw filesystemError(code);

    QProcess installer;
    installer.setProgram(QStringLiteral("/bin/sh"));
    installer.setArguments({script, QString::number(target.pid), staged, target.bundle});
    // The script outlives this process: it must hold none of its pipes.
    installer.setStandardInputFile(QProcess::nullDevice());
    installer.setStandardOutputFile(QProcess::nullDevice());
    installer.setStandardErrorFile(QProcess::nullDevice());
    if (!installer.startDetached())
        throw processError(installer);
}

void AutoUpdater::install(const ArchiveFile& archive, const QString& expectedSha256,
                          std::function<void(const std::optional<Error>&)> done) {
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_stopInstallation = stop;
    m_installation = QtConcurrent::run([archive, expectedSha256, stop, done = std::move(done)] {
        std::optional<Error> failure;
        try {
            verifyAndApplyZip(archive, expectedSha256, stop.get());
        } catch (const Error& error) {
            failure = error;
        }
        onMainModal([done, failure] { done(failure); });
    });
}

void AutoUpdater::abandonInstallation() {
    if (!m_stopInstallation)
        return;
    m_stopInstallation->store(true);
    m_installation.waitForFinished();
}

void AutoUpdater::removeLeftoverFolders() {
    [[maybe_unused]] const QFuture<void> removal = QtConcurrent::run([tmp = QDir::tempPath()] {
        static const QRegularExpression name(
            QStringLiteral("^VellumoUpdate-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        QStringList names;
        try {
            names = fileops::entryNames(tmp);
        } catch (const Error&) {
            return;
        }
        for (const QString& entry : std::as_const(names)) {
            if (!name.match(entry).hasMatch())
                continue;
            const QString folder = tmp + u'/' + entry;
            struct stat st {};
            if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
                st.st_uid != ::getuid())
                continue;
            try {
                // The installer may still be reading its script after a finished installation.
                if (fileops::entryExists(folder + u'/' + scriptName))
                    continue;
            } catch (const Error&) {
                continue;
            }
            fileops::removeIfUnlocked(folder);
        }
    });
}
