#include "core/filewrite.h"

#include "core/error.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    QByteArray temporary;
    const int descriptor = createTemporary(name, temporary);
    if (descriptor < 0)
        throw systemError(errno);
    int failure = 0;
    struct stat existing {};
    if (::stat(name.constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(descriptor, existing.st_mode & 07777) != 0)
        failure = errno;
    if (failure == 0)
        failure = writeAll(descriptor, bytes.constData(), bytes.size());
    // Some file systems report a lack of room only when the data reaches the disk.
    if (failure == 0 && ::fdatasync(descriptor) != 0)
        failure = errno;
    if (::close(descriptor) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(temporary.constData(), name.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporary.constData());
        throw systemError(failure);
    }
}
