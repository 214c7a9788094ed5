/*
 * Reads a whole regular file up to a byte limit through one descriptor: fstat checks type and
 * size, then a loop reads until end of file or limit + 1 bytes. The path overload closes its
 * descriptor through a scope guard on every exit, throws included.
 */
#include "core/fileread.h"

#include "core/error.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> readRegularFile(int descriptor, qint64 limit) {
    struct stat st {};
    if (::fstat(descriptor, &st) != 0)
        throw systemError(errno);
    if (!S_ISREG(st.st_mode) || st.st_size > limit)
        return std::nullopt;
    // One byte past the limit tells a file that grew after it was measured.
    const qint64 wanted = limit + 1;
    QByteArray bytes;
    // Sized to the measured size plus one, so an unchanged file needs one filling read and one
    // zero read; a grown file doubles the buffer up to limit + 1.
    bytes.resize(qsizetype(std::min(wanted, qint64(st.st_size) + 1)));
    qsizetype filled = 0;
    while (filled < wanted) {
        if (filled == bytes.size())
            bytes.resize(qsizetype(std::min<qint64>(wanted, qint64(bytes.size()) * 2)));
        const ssize_t count = ::read(descriptor, bytes.data() + filled, size_t(bytes.size() - filled));
        // A read interrupted by a signal is retried.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw systemError(errno);
        if (count == 0)
            break;
        filled += count;
    }
    // Reading more than limit bytes means the file grew past the limit after fstat.
    if (filled > limit)
        return std::nullopt;
    bytes.truncate(filled);
    return bytes;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw systemError(errno);
    const auto close = qScopeGuard([descriptor] { ::close(descriptor); });
    return readRegularFile(descriptor, limit);
}
