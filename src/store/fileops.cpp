/*
 * Runs the store's file-system work through POSIX calls on paths made native with
 * QFile::encodeName, and turns failures into systemError(errno) throws, except in the noexcept
 * removals, which ignore them. Tree removal walks folders through descriptors opened with
 * O_NOFOLLOW and unlinkat, so a link is removed itself and never entered. Locked working folders
 * pair makeLockedFolder with removeIfUnlocked: both take an exclusive lock on the folder's
 * descriptor and then check, by device and inode, that it is still the entry at the path. Renames
 * try renameat2 flags first and fall back where a disk answers EINVAL.
 */
#include "store/fileops.h"

#include "core/error.h"
#include "core/fileread.h"
#include "core/filewrite.h"
#include "platform/filelock.h"

#include <QFile>
#include <QScopeGuard>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace fileops {
namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// With lstat a link gives symlink true and regular false; with stat or fstat it gives the flags of
// what the link leads to.
Status statusOf(const struct stat& st) {
    return Status{S_ISREG(st.st_mode), S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), qint64(st.st_size)};
}

// Whether the open descriptor is still the entry at `path`, which may have been replaced.
bool isEntryAt(int descriptor, const QString& path) {
    // lstat does not follow a final link, so a link or another folder put at the path has a
    // different device or inode and gives false; a failure of either call also gives false.
    struct stat open {};
    struct stat entry {};
    return ::fstat(descriptor, &open) == 0 && ::lstat(native(path).constData(), &entry) == 0 &&
           open.st_dev == entry.st_dev && open.st_ino == entry.st_ino;
}

// The folder itself, never a link to one.
Descriptor openFolder(const QString& path) {
    // O_NOFOLLOW makes a final link fail (ELOOP) and O_DIRECTORY makes anything else but a folder
    // fail; the result is then a closed Descriptor and errno tells why.
    return Descriptor(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names in an open folder, "." and ".." left out; the descriptor stays open.
QList<QByteArray> namesIn(int folder) {
    QList<QByteArray> names;
    // fdopendir takes the descriptor it is given and closedir closes it, so it gets a copy and the
    // caller's descriptor stays open.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return names;
    }
    ::rewinddir(listing); // the copy shares the original's position
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(listing);
    return names;
}

// Removes one entry of the open folder `parent`. Everything goes through descriptors opened
// without following a link, so nothing outside the tree can be reached, whatever is swapped in.
void removeEntry(int parent, const char* name) noexcept {
    // Flags 0 remove a file or link without following it; only EISDIR goes on to treat the entry
    // as a folder, and any other failure ends here silently.
    if (::unlinkat(parent, name, 0) == 0 || errno != EISDIR)
        return;
    // A folder swapped for a link after the unlinkat fails to open here and is left alone.
    const Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        return;
    // One descriptor is held per level, so depth of the tree is depth of recursion; the folder is
    // removed once emptied, and AT_REMOVEDIR fails silently if anything in it stayed.
    for (const QByteArray& inner : namesIn(folder.get()))
        removeEntry(folder.get(), inner.constData());
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

bool isPlainName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    return QFile::decodeName(QFile::encodeName(name)) == name;
}

// The moved-from object is left at -1, so its destructor closes nothing.
Descriptor::Descriptor(Descriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        // The self-move check keeps it from closing the very descriptor it would take.
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

Status entryStatus(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        throw systemError(errno);
    return statusOf(st);
}

Status targetStatus(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        throw systemError(errno);
    return statusOf(st);
}

bool exists(const QString& path) {
    struct stat st {};
    // Any failure other than ENOENT (no permission, a name too long) counts as taken, so a path
    // that cannot be looked up is never reported as free.
    return ::lstat(native(path).constData(), &st) == 0 || errno != ENOENT;
}

bool entryExists(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw systemError(errno);
}

QStringList entryNames(const QString& folder) {
    DIR* listing = ::opendir(native(folder).constData());
    if (!listing)
        throw systemError(errno);
    const auto close = qScopeGuard([listing] { ::closedir(listing); });
    QStringList names;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells them apart. The scope guard closes the listing on the throw as on the
        // return.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0)
                throw systemError(errno);
            return names;
        }
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(QFile::decodeName(name));
    }
}

OpenFile openForReading(const QString& path, FinalLink link) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for ever.
    const int noFollow = link == FinalLink::Refused ? O_NOFOLLOW : 0;
    Descriptor descriptor(::open(native(path).constData(), O_RDONLY | O_NONBLOCK | noFollow | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        // With O_NOFOLLOW a final link fails with ELOOP, which is turned into a result with no
        // descriptor and symlink set; with Followed an ELOOP (a loop of links) throws.
        if (errno == ELOOP && link == FinalLink::Refused)
            return OpenFile{Descriptor(), Status{.symlink = true}};
        throw systemError(errno);
    }
    struct stat st {};
    if (::fstat(descriptor.get(), &st) != 0)
        throw systemError(errno);
    return OpenFile{std::move(descriptor), statusOf(st)};
}

std::optional<QByteArray> readRegular(const QString& path, qint64 limit) {
    const OpenFile file = openForReading(path);
    if (!file.descriptor.isOpen())
        return std::nullopt; // a link
    return readRegularFile(file.descriptor.get(), limit);
}

void writeNew(const QString& path, const QByteArray& bytes) {
    writeNewFile(path, bytes);
}

bool copyNew(const OpenFile& file, const QString& path, qint64 limit) {
    // A slice at a time, so that many copies at once hold little memory.
    QByteArray slice(1 << 20, Qt::Uninitialized);
    qint64 copied = 0;
    // The callback returns 0 at the end of input or once the limit is passed, and otherwise the
    // errno of a failed read or the failure writeAll reports; an EINTR read is retried.
    createNewFile(path, [&](int descriptor) {
        for (;;) {
            const ssize_t count = ::read(file.descriptor.get(), slice.data(), size_t(slice.size()));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return errno;
            if (count == 0)
                return 0;
            copied += count;
            // The count is added before the slice is written, so bytes past the limit are never
            // written: with a limit of 1.5 MiB, the first read makes 1 MiB and is written, the
            // second makes 2 MiB and stops the loop. Exactly `limit` bytes are accepted.
            if (copied > limit)
                return 0;
            if (const int failure = writeAll(descriptor, slice.constData(), count))
                return failure;
        }
    });
    if (copied <= limit)
        return true;
    ::unlink(native(path).constData());
    return false;
}

bool makeFolder(const QString& path) {
    // The mode is reduced by the process umask; EEXIST gives false and every other failure throws.
    if (::mkdir(native(path).constData(), 0777) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    throw systemError(errno);
}

QString fileSystemType(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        throw systemError(errno);
    // "<id> <parent> <major>:<minor> <root> <mount point> <options> [<tags>] - <type> <source> ..."
    const QByteArray device =
        QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev));
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        throw fileError(mounts);
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() > 2 && fields[2] == device && separator > 0 && separator + 1 < fields.size())
            return QString::fromUtf8(fields[separator + 1]);
    }
    return QString();
}

void makeFolders(const QString& path) {
    std::error_code error;
    // The error_code overload turns a failure into systemError instead of a filesystem_error;
    // folders that already exist are no error.
    std::filesystem::create_directories(std::filesystem::path(native(path).toStdString()), error);
    if (error)
        throw systemError(error.value());
}

void removeTree(const QString& path) noexcept {
    // AT_FDCWD resolves the path from the working directory; only its last name is unlinked or
    // opened without following.
    removeEntry(AT_FDCWD, native(path).constData());
}

void removeTreesIn(const QString& folder, const QStringList& names) noexcept {
    const Descriptor opened = openFolder(folder);
    if (!opened.isOpen())
        return;
    for (const QString& name : names) {
        // Names that are not plain (such as "..", or "a/b") are skipped, so nothing outside the
        // opened folder is reached.
        if (isPlainName(name))
            removeEntry(opened.get(), native(name).constData());
    }
}

void removeFiles(const QString& folder, const std::function<bool(const QString&)>& chosen) noexcept {
    const Descriptor opened = openFolder(folder);
    if (!opened.isOpen())
        return;
    for (const QByteArray& name : namesIn(opened.get())) {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a link to a file count as a link, so it is kept; `chosen` is
        // asked only about regular files.
        if (::fstatat(opened.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            chosen(QFile::decodeName(name)))
            ::unlinkat(opened.get(), name.constData(), 0);
    }
}

std::optional<Descriptor> makeLockedFolder(const QString& path) {
    // Unlike makeFolder, an entry already at the path throws (EEXIST).
    if (::mkdir(native(path).constData(), 0777) != 0)
        throw systemError(errno);
    Descriptor folder = openFolder(path);
    if (!folder.isOpen()) {
        if (errno == ENOENT) // already swept away
            return std::nullopt;
        throw systemError(errno);
    }
    // A sweep may have locked the new folder before we did; it removes it, so it is not ours.
    if (!filelock::tryLockExclusive(folder.get()) && errno == EWOULDBLOCK)
        return std::nullopt;
    // If a sweep removed the folder and something new took its name, the inode differs and the
    // folder is not claimed.
    if (!isEntryAt(folder.get(), path))
        return std::nullopt;
    return folder;
}

void removeIfUnlocked(const QString& path) noexcept {
    const Descriptor folder = openFolder(path);
    // Locked means in use; a failure to lock at all means we cannot tell, so it stays too.
    if (!folder.isOpen() || !filelock::tryLockExclusive(folder.get()) || !isEntryAt(folder.get(), path))
        return;
    // The lock stays held while the tree is removed by path, as `folder` lives until the return.
    removeTree(path);
}

bool rename(const QString& from, const QString& to) {
    // RENAME_NOREPLACE is tried first; only Refused falls through to the check-then-rename path.
    switch (renameIfFree(from, to)) {
    case Renamed::Done:
        return true;
    case Renamed::Taken:
        return false;
    case Renamed::Refused:
        break;
    }
    // The disk takes no flags (FUSE disks, FAT): a plain rename to a name that is free. It could
    // replace only what appears in between, and a folder nothing but an empty folder.
    if (entryExists(to))
        return false;
    if (::rename(native(from).constData(), native(to).constData()) == 0)
        return true;
    // A folder that appeared at `to` in between makes rename fail with EEXIST or ENOTEMPTY, which
    // counts as taken.
    if (errno == EEXIST || errno == ENOTEMPTY)
        return false;
    throw systemError(errno);
}

Renamed renameIfFree(const QString& from, const QString& to) {
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) ==
        0)
        return Renamed::Done;
    if (errno == EEXIST)
        return Renamed::Taken;
    if (errno == EINVAL)
        return Renamed::Refused;
    throw systemError(errno);
}

void exchange(const QString& a, const QString& b) {
    // EINVAL is thrown where the disk cannot swap, as tryExchange reports that case with false.
    if (!tryExchange(a, b))
        throw systemError(EINVAL);
}

bool tryExchange(const QString& a, const QString& b) {
    if (::renameat2(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno == EINVAL)
        return false;
    throw systemError(errno);
}

void replace(const QString& from, const QString& to) {
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        throw systemError(errno);
}

Descriptor lockFolder(const QString& path) {
    // Without O_NOFOLLOW, a link to a folder is followed here, unlike openFolder.
    Descriptor folder(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        throw systemError(errno);
    filelock::lockExclusive(folder.get()); // a disk without locks has nobody to wait for either
    return folder;
}

void syncFolder(const QString& path) {
    ::syncFolder(path);
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
    writeFileAtomically(path, bytes);
}

} // namespace fileops
