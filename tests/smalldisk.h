#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

// A file system of a few megabytes of its own: a tmpfs mounted on `folder` (made when missing),
// which the test fills up to leave exactly the room it wants. Mounting needs root; a test
// checks mounted() and skips without it. Unmounted again with the object.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder) {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = ::geteuid() == 0 &&
                    ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk() {
        if (m_filler >= 0)
            ::close(m_filler);
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString filler() const { return m_folder + QStringLiteral("/.filler"); }
    // Remounts the file system read-only (EROFS for every change); false when it could not.
    bool makeReadOnly() const {
        return ::mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }

    // Fills every free block with one file, then gives `room` bytes back; false when it could not.
    bool leaveRoom(qint64 room) {
        if (m_filler < 0)
            m_filler = ::open(QFile::encodeName(filler()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_filler < 0 || ::lseek(m_filler, 0, SEEK_END) < 0)
            return false;
        const QByteArray block(65536, 'f');
        while (::write(m_filler, block.constData(), size_t(block.size())) > 0) {
        }
        if (errno != ENOSPC)
            return false;
        const off_t full = ::lseek(m_filler, 0, SEEK_END);
        return full >= 0 && ::ftruncate(m_filler, std::max<off_t>(0, full - off_t(room))) == 0;
    }

private:
    QString m_folder;
    bool m_mounted = false;
    int m_filler = -1;
};

// An existing folder made read-only (EROFS) in place by a read-only bind mount over itself, until
// release() or the end of the object. Mounting needs root; a test checks mounted() and skips
// without it.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : m_folder(QFile::encodeName(folder)) {
        if (::geteuid() != 0 || ::mount(m_folder.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) != 0)
            return;
        m_mounted = true;
        if (::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            release();
    }
    ~ReadOnlyFolder() { release(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool mounted() const { return m_mounted; }
    void release() {
        if (std::exchange(m_mounted, false))
            ::umount2(m_folder.constData(), MNT_DETACH);
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// Files grow no larger than `bytes` while it lives, as under `ulimit -f`: a write past the
// limit fails with EFBIG, as this process ignores SIGXFSZ, which would otherwise end it.
struct FileSizeLimit {
    rlimit before{};
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

// The program starts as a shell with `ulimit -f` would start it: files no larger than `bytes`,
// and SIGXFSZ with its default action (ending the program) unless the program changes that.
inline void limitFileSize(QProcess& process, rlim_t bytes) {
    process.setChildProcessModifier([bytes] {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}
