#include "core/filewrite.h"

#include "core/error.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A fresh name beside `name`: "<name>.XXXXXX".
QByteArray temporaryName(const QByteArray& name) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temporary = name + '.';
    for (int i = 0; i < 6; ++i)
        temporary += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return temporary;
}

// A new file beside `name` under a fresh name; a few names are tried, never more.
int createTemporary(const QByteArray& name, QByteArray& temporary) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = temporaryName(name);
        const int descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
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

QByteArray folderOf(const QByteArray& name) {
    const qsizetype slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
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
        ::fchmod(m_descriptor, existing.st_mode & 07777) != 0)
        fail(errno);
}

AtomicFile::~AtomicFile() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
}

void AtomicFile::fail(int failure) {
    if (m_descriptor >= 0)
        ::close(std::exchange(m_descriptor, -1));
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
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
// ever shows; otherwise a fresh name beside it that then replaces the destination. 0, or an errno.
int AtomicFile::linkInPlace() {
    const QByteArray unnamed = descriptorPath(m_descriptor);
    if (::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, m_name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    int failure = EEXIST;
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
    if (m_temporary.isEmpty()) {
        if (const int failure = linkInPlace())
            fail(failure);
    } else {
        if (::close(std::exchange(m_descriptor, -1)) != 0)
            fail(errno);
        if (::rename(m_temporary.constData(), m_name.constData()) != 0)
            fail(errno);
    }
    m_temporary.clear(); // in place: nothing to remove any more
    if (m_descriptor >= 0)
        ::close(std::exchange(m_descriptor, -1));
    syncFolder(QFile::decodeName(folderOf(m_name)));
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}
