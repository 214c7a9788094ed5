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

// A new file beside `name`, called "<name>.XXXXXX"; a few names are tried, never more.
int createTemporary(const QByteArray& name, QByteArray& temporary) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = name + '.';
        for (int i = 0; i < 6; ++i)
            temporary += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const int descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    errno = EEXIST;
    return -1;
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
    if (::close(descriptor) != 0 && failure == 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(name.constData());
        throw systemError(failure);
    }
}

void writeNewFile(const QString& path, const QByteArray& bytes) {
    createNewFile(path, [&bytes](int descriptor) { return writeAll(descriptor, bytes.constData(), bytes.size()); });
}

namespace {

std::function<void(const QString&, DiskStep)>& diskObserver() {
    static std::function<void(const QString&, DiskStep)> observer;
    return observer;
}

} // namespace

void setDiskObserver(std::function<void(const QString& path, DiskStep step)> observer) {
    diskObserver() = std::move(observer);
}

AtomicFile::AtomicFile(const QString& path) : m_name(QFile::encodeName(path)) {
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
    ::unlink(m_temporary.constData());
    m_temporary.clear();
    throw systemError(failure);
}

void AtomicFile::write(const QByteArray& bytes) {
    if (m_descriptor < 0)
        throw systemError(EBADF);
    if (const auto& observer = diskObserver())
        observer(QFile::decodeName(m_name), DiskStep::Write);
    if (const int failure = writeAll(m_descriptor, bytes.constData(), bytes.size()))
        fail(failure);
}

void AtomicFile::commit() {
    if (m_descriptor < 0)
        throw systemError(EBADF);
    if (const auto& observer = diskObserver())
        observer(QFile::decodeName(m_name), DiskStep::Sync);
    // Some file systems report a lack of room only when the data reaches the disk.
    if (::fdatasync(m_descriptor) != 0)
        fail(errno);
    if (::close(std::exchange(m_descriptor, -1)) != 0)
        fail(errno);
    if (::rename(m_temporary.constData(), m_name.constData()) != 0)
        fail(errno);
    m_temporary.clear();
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}
