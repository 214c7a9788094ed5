#include "platform/trash.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

void moveToTrash(const QString& path) {
    // Without the data folder the home trash cannot be set up, and the file would land in a
    // "files" folder of the working directory instead: make sure it is there first.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash)) {
        QFile file(path);
        throw issue(QFileInfo::exists(path) ? QStringLiteral("Çöp Sepeti’ne taşınamadı.")
                                            : fileError(file).description());
    }
    if (!QFileInfo(inTrash).isAbsolute())
        throw issue(QStringLiteral("Çöp Sepeti’ne taşınamadı."));
}
