#pragma once

#include <QDir>
#include <QFileInfo>
#include <QList>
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
