/*
 * Finds the library folder inside the support folder, compares paths once they are made absolute
 * and clean, and lists the works open in one workspace. inLibrary compares a bundle's parent
 * folder with libraryFolder through samePath, and openWorks reads the direct Work children of the
 * given work's parent.
 */
#include "store/library.h"

#include "core/supportfolder.h"
#include "editor/work.h"

#include <QDir>
#include <QFileInfo>

QString libraryFolder() {
    return supportFolder() + QStringLiteral("/Projects");
}

bool samePath(const QString& a, const QString& b) {
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QString resolvedPath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

bool inLibrary(const QString& bundle) {
    // Only the bundle's immediate parent is compared, so a bundle inside a subfolder of Projects
    // does not count as in the library.
    return samePath(QFileInfo(QDir::cleanPath(QFileInfo(bundle).absoluteFilePath())).path(), libraryFolder());
}

QList<Work*> openWorks(const Work& work) {
    // A work without a workspace stands alone.
    QObject* workspace = work.parent();
    if (!workspace)
        return {const_cast<Work*>(&work)};
    QList<Work*> works;
    for (Work* other : workspace->findChildren<Work*>(Qt::FindDirectChildrenOnly)) {
        // The given work is always kept, even when it has closed; other closed works are left out.
        if (!other->closed || other == &work)
            works.append(other);
    }
    return works;
}
