#pragma once

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>

// The running processes whose program is `executable`, read from /proc.
inline QList<qint64> processesOf(const QString& executable) {
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() ==
                          executable)
            found.append(pid);
    }
    return found;
}

// Whether `process` still runs, asked of the process itself: QProcess says Starting until it has
// read its own notice of the start, which a loaded machine may not have let it do yet.
inline bool stillRunning(QProcess& process, int startMs = 30000) {
    return process.waitForStarted(startMs) && !process.waitForFinished(0);
}
