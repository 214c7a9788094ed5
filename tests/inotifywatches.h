#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// Whether the process watches the file or folder at `path` for changes (an inotify watch on it,
// as /proc/<pid>/fdinfo lists them); `pid` 0 is this process.
inline bool watchesForChanges(qint64 pid, const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    // The kernel names the watched inode and its device in hexadecimal, the device as
    // major << 20 | minor.
    const QByteArray inode = "ino:" + QByteArray::number(qulonglong(status.st_ino), 16) + ' ';
    const QByteArray device =
        "sdev:" + QByteArray::number((qulonglong(major(status.st_dev)) << 20) | minor(status.st_dev), 16) +
        ' ';
    const QString process = QStringLiteral("/proc/") + (pid ? QString::number(pid) : QStringLiteral("self"));
    const QDir descriptors(process + QStringLiteral("/fd"));
    // Only an inotify descriptor's entry lists watches.
    for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        QFile info(process + QStringLiteral("/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("inotify wd:") && line.contains(inode) && line.contains(device))
                return true;
        }
    }
    return false;
}
