#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>

// A disk of a kind that Linux mounts through FUSE, made by mkfs on an image file and mounted on
// `folder` (made when missing): NTFS with ntfs-3g, FAT32 with fusefat, exFAT with exfat-fuse
// (which mounts only a block device, so its image goes through a loop device). None of them
// takes rename flags or O_TMPFILE, and FAT through fusefat takes no modes. Mounting needs root,
// /dev/fuse and the Debian packages ntfs-3g, fusefat, exfat-fuse, dosfstools and exfatprogs; a
// test checks mounted() and skips with reason() without them. Unmounted again with the object,
// also when the test failed, and by a watching process when the test ended without that.
class FuseDisk {
public:
    enum class Kind { Ntfs, Fat, Exfat };

    FuseDisk(Kind kind, const QString& folder)
        : m_folder(QDir::cleanPath(folder)), m_image(m_folder + ".img") {
        QDir().mkpath(m_folder);
        if (::geteuid() != 0) {
            m_reason = QStringLiteral("mounting a FUSE disk needs root");
            return;
        }
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            m_reason = QStringLiteral("/dev/fuse cannot be opened");
            return;
        }
        ::close(fuse);
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(kind == Kind::Fat ? 64 << 20 : 32 << 20)) {
            m_reason = QStringLiteral("no room for the disk image");
            return;
        }
        image.close();
        switch (kind) {
        case Kind::Ntfs:
            m_mounted = run("mkfs.ntfs", {"-F", "-q", "-f", m_image}) && run("ntfs-3g", {m_image, m_folder});
            break;
        case Kind::Fat:
            m_mounted =
                run("mkfs.vfat", {"-F", "32", m_image}) && run("fusefat", {"-o", "rw+", m_image, m_folder});
            break;
        case Kind::Exfat:
            if (!run("mkfs.exfat", {m_image}))
                break;
            if (!run("losetup", {"-f", "--show", m_image}, &m_loop)) {
                m_reason = QStringLiteral("exfat-fuse mounts only a block device, and no loop device "
                                          "could be set up for the image: ") +
                           m_reason;
                break;
            }
            m_mounted = run("mount.exfat-fuse", {m_loop, m_folder});
            break;
        }
        m_mounted = m_mounted && isMountPoint();
        if (!m_mounted && m_reason.isEmpty())
            m_reason = QStringLiteral("the disk was not mounted on ") + m_folder;
        if (m_mounted)
            watch();
    }
    ~FuseDisk() { unmount(); }
    FuseDisk(const FuseDisk&) = delete;
    FuseDisk& operator=(const FuseDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString folder() const { return m_folder; }

    // Unmounts (the daemon writes everything out and ends) and lets the loop device go.
    void unmount() {
        if (m_watcher > 0)
            ::kill(pid_t(std::exchange(m_watcher, 0)), SIGTERM);
        if (std::exchange(m_mounted, false)) {
            if (!run("fusermount", {"-u", m_folder}) && !run("fusermount3", {"-u", m_folder}))
                ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        }
        if (!m_loop.isEmpty())
            run("losetup", {"-d", std::exchange(m_loop, QString())});
        QFile::remove(m_image);
    }

    static const char* name(Kind kind) {
        switch (kind) {
        case Kind::Ntfs:
            return "NTFS (ntfs-3g)";
        case Kind::Fat:
            return "FAT32 (fusefat)";
        case Kind::Exfat:
            return "exFAT (exfat-fuse)";
        }
        return "";
    }

private:
    // Runs a tool of the system (also from /sbin and /usr/sbin) to its end; its first line of
    // output goes to `output`. False, with the reason kept, when it is missing or fails. What a
    // daemon that a mount leaves behind writes goes nowhere: it must not meet a closed pipe.
    bool run(const char* tool, const QStringList& arguments, QString* output = nullptr) {
        const QString program = QStandardPaths::findExecutable(
            QString::fromLatin1(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                        QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        if (program.isEmpty()) {
            m_reason = QString::fromLatin1(tool) + QStringLiteral(" is not installed");
            return false;
        }
        QProcess process;
        if (!output)
            process.setStandardOutputFile(QProcess::nullDevice());
        QTemporaryFile errors;
        if (errors.open())
            process.setStandardErrorFile(errors.fileName());
        process.start(program, arguments);
        // A daemon that stays in front would hold the test: each of these returns once mounted.
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            m_reason = QString::fromLatin1(tool) + QStringLiteral(" did not finish");
            return false;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            m_reason = QString::fromLatin1(tool) + QStringLiteral(" failed: ") +
                       QString::fromLocal8Bit(errors.readAll()).trimmed();
            return false;
        }
        if (output)
            *output = QString::fromLocal8Bit(process.readAllStandardOutput())
                          .section(QLatin1Char('\n'), 0, 0)
                          .trimmed();
        return true;
    }

    // A process of its own unmounts the disk when the test ends without doing so (a crash, or
    // the time limit of the test run), so no mount outlives it.
    void watch() {
        const QString script = QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.5; done; "
                                              "fusermount -u -z \"$2\" 2>/dev/null || fusermount3 -u -z "
                                              "\"$2\" 2>/dev/null || umount -l \"$2\"; "
                                              "[ -n \"$3\" ] && losetup -d \"$3\"; rm -f \"$4\"");
        QProcess::startDetached(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), script, QStringLiteral("fusedisk"),
                                 QString::number(::getpid()), m_folder, m_loop, m_image},
                                QString(), &m_watcher);
    }

    bool isMountPoint() const {
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        if (!mounts.open(QIODevice::ReadOnly))
            return false;
        const QByteArray point = " " + QFile::encodeName(m_folder) + " ";
        for (const QByteArray& line : mounts.readAll().split('\n')) {
            if (line.contains(point) && line.contains(" - fuse"))
                return true;
        }
        return false;
    }

    QString m_folder;
    QString m_image;
    QString m_loop;
    QString m_reason;
    bool m_mounted = false;
    qint64 m_watcher = 0;
};

// The three kinds as rows of a data table, column "kind".
inline void addFuseDiskRows() {
    QTest::addColumn<FuseDisk::Kind>("kind");
    for (FuseDisk::Kind kind : {FuseDisk::Kind::Ntfs, FuseDisk::Kind::Fat, FuseDisk::Kind::Exfat})
        QTest::newRow(FuseDisk::name(kind)) << kind;
}

// Mounts a disk of the row's kind on `folder`, or skips the test with the reason.
#define MOUNT_FUSE_DISK(disk, folder)                                                                        \
    QFETCH(FuseDisk::Kind, kind);                                                                            \
    FuseDisk disk(kind, folder);                                                                             \
    if (!disk.mounted())                                                                                     \
    QSKIP(qPrintable(                                                                                        \
        QStringLiteral("%1 not mounted: %2").arg(QLatin1String(FuseDisk::name(kind)), disk.reason())))
