#include "core/filewrite.h"

#include "core/error.h"

#include <QFile>
#include <QUuid>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QByteArray folderOf(const QByteArray& name) {
    const qsizetype slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

// A fresh name beside `name`, hidden and plainly ours, of one length whatever the name's length:
// ".Vellumo-<UUID>.part".
QByteArray temporaryName(const QByteArray& name) {
    return folderOf(name) + "/.Vellumo-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper() +
           ".part";
}

bool isTemporaryName(const char* name) {
    const QByteArrayView text(name);
    if (text.size() != 50 || !text.startsWith(".Vellumo-") || !text.endsWith(".part"))
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const char c = text[9 + i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// An exclusive lock without waiting; false with errno set (EWOULDBLOCK: someone holds it).
bool tryLock(int descriptor) {
    int result;
    do
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Whether the open file is still the entry `name` of the open folder.
bool isEntryAt(int descriptor, int folder, const char* name) {
    struct stat open {};
    struct stat entry {};
    return ::fstat(descriptor, &open) == 0 && ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == entry.st_dev && open.st_ino == entry.st_ino;
}

// Removes the temporaries that killed writes left in the folder. A writer holds the lock of its
// temporary for as long as the temporary has its name, so one still being written stays; so
// does anything that is not a plain file of ours, and everything where the disk has no locks.
void removeStaleTemporaries(const QByteArray& folder) {
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return;
    const int opened = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const int file = ::openat(opened, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            continue;
        struct stat st {};
        if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && tryLock(file) &&
            isEntryAt(file, opened, entry->d_name))
            ::unlinkat(opened, entry->d_name, 0);
        ::close(file);
    }
    ::closedir(listing);
}

// A new temporary file beside `name`, locked as its own: a sweep that locked the fresh file
// first is removing it, so another name is tried. A few names are tried, never more.
int createTemporary(const QByteArray& name, QByteArray& temporary) {
    removeStaleTemporaries(folderOf(name));
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = temporaryName(name);
        const int descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A disk without locks has no sweeps either.
        const bool locked = tryLock(descriptor) || errno != EWOULDBLOCK;
        if (locked && isEntryAt(descriptor, AT_FDCWD, temporary.constData()))
            return descriptor;
        ::close(descriptor);
    }
    errno = EEXIST;
    return -1;
}

std::function<void(const QString&, DiskStep)>& diskObserver() {
    static std::function<void(const QString&, DiskStep)> observer;
    return observer;
}

void observe(const QByteArray& name, DiskStep step) {
    if (const auto& observer = diskObserver())
        observer(QFile::decodeName(name), step);
}

// 0, or the errno of the sync. Some file systems report a lack of room only when the data
// reaches the disk.
int syncData(int descriptor, const QByteArray& name) {
    observe(name, DiskStep::Sync);
    return ::fdatasync(descriptor) == 0 ? 0 : errno;
}

int syncFolderNamed(const QByteArray& folder) {
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    observe(folder, DiskStep::Sync);
    const int failure = ::fsync(descriptor) == 0 || errno == EINVAL ? 0 : errno;
    ::close(descriptor);
    return failure;
}

// An unnamed file in `folder`, or -1 with errno; EOPNOTSUPP (and EISDIR before the kernel knew
// O_TMPFILE) when the file system cannot make one.
int createUnnamed(const QByteArray& folder) {
    return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool lacksUnnamedFiles(int failure) {
    return failure == EOPNOTSUPP || failure == EISDIR;
}

QByteArray descriptorPath(int descriptor) {
    return "/proc/self/fd/" + QByteArray::number(descriptor);
}

// Whether the disk has no place for the mode asked (FAT through FUSE, vfat): not a failure, the
// file simply has the disk's own.
bool modeRefused(int failure) {
    return failure == ENOSYS || failure == EOPNOTSUPP || failure == EPERM;
}

} // namespace

int writeAll(int descriptor, const char* data, qsizetype size) {
    qsizetype written = 0;
    while (written < size) {
        const ssize_t count = ::write(descriptor, data + written, size_t(size - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        written += count;
    }
    return 0;
}

void createNewFile(const QString& path, const std::function<int(int descriptor)>& fill) {
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        throw systemError(errno);
    int failure = fill(descriptor);
    if (failure == 0)
        failure = syncData(descriptor, name);
    if (::close(descriptor) != 0 && failure == 0)
        failure = errno;
    if (failure == 0)
        failure = syncFolderNamed(folderOf(name));
    if (failure != 0) {
        ::unlink(name.constData());
        throw systemError(failure);
    }
}

void writeNewFile(const QString& path, const QByteArray& bytes) {
    createNewFile(path, [&bytes](int descriptor) { return writeAll(descriptor, bytes.constData(), bytes.size()); });
}

void syncFolder(const QString& path) {
    if (const int failure = syncFolderNamed(QFile::encodeName(path)))
        throw systemError(failure);
}

void setDiskObserver(std::function<void(const QString& path, DiskStep step)> observer) {
    diskObserver() = std::move(observer);
}

AtomicFile::AtomicFile(const QString& path) : m_name(QFile::encodeName(path)) {
    m_descriptor = createUnnamed(folderOf(m_name));
    if (m_descriptor < 0 && lacksUnnamedFiles(errno))
        m_descriptor = createTemporary(m_name, m_temporary);
    if (m_descriptor < 0) {
        m_temporary.clear();
        throw systemError(errno);
    }
    struct stat existing {};
    if (::stat(m_name.constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(m_descriptor, existing.st_mode & 07777) != 0 && !modeRefused(errno))
        fail(errno);
}

// The temporary goes while its lock is held, so no sweep meets it half removed.
AtomicFile::~AtomicFile() {
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void AtomicFile::fail(int failure) {
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
    if (m_descriptor >= 0)
        ::close(std::exchange(m_descriptor, -1));
    throw systemError(failure);
}

void AtomicFile::write(const QByteArray& bytes) {
    if (m_descriptor < 0)
        throw systemError(EBADF);
    observe(m_name, DiskStep::Write);
    if (const int failure = writeAll(m_descriptor, bytes.constData(), bytes.size()))
        fail(failure);
}

// Gives the unnamed temporary its name: the destination itself when it is free, so nothing else
// ever shows; otherwise a fresh name beside it that then replaces the destination, locked from
// before it shows until it is gone. 0, or an errno.
int AtomicFile::linkInPlace() {
    const QByteArray unnamed = descriptorPath(m_descriptor);
    if (::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, m_name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    int failure = EEXIST;
    tryLock(m_descriptor); // nobody else can reach it yet; a disk without locks has no sweeps
    removeStaleTemporaries(folderOf(m_name));
    for (int attempt = 0; attempt < 16 && failure == EEXIST; ++attempt) {
        m_temporary = temporaryName(m_name);
        failure = ::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, m_temporary.constData(), AT_SYMLINK_FOLLOW) == 0
                      ? 0
                      : errno;
    }
    if (failure != 0) {
        m_temporary.clear();
        return failure;
    }
    return ::rename(m_temporary.constData(), m_name.constData()) == 0 ? 0 : errno;
}

void AtomicFile::commit() {
    if (m_descriptor < 0)
        throw systemError(EBADF);
    if (const int failure = syncData(m_descriptor, m_name))
        fail(failure);
    // Renamed while still open, so that its lock keeps a sweep away until it is in place.
    int failure = 0;
    if (m_temporary.isEmpty())
        failure = linkInPlace();
    else if (::rename(m_temporary.constData(), m_name.constData()) != 0)
        failure = errno;
    if (failure != 0)
        fail(failure);
    m_temporary.clear();                      // in place: nothing to remove any more
    ::close(std::exchange(m_descriptor, -1)); // its data is on the disk already
    syncFolder(QFile::decodeName(folderOf(m_name)));
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}
