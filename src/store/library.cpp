#include "store/library.h"

#include "core/supportfolder.h"
#include "editor/controller.h"

#include <QDir>
#include <QFileInfo>

QString libraryFolder() {
    return supportFolder() + QStringLiteral("/Projects");
}

bool samePath(const QString& a, const QString& b) {
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool inLibrary(const QString& bundle) {
    return samePath(QFileInfo(QDir::cleanPath(QFileInfo(bundle).absoluteFilePath())).path(), libraryFolder());
}

QList<Controller*> openWorks(const Controller& work) {
    QObject* application = work.parent();
    if (!application || work.workspace.isNull())
        return {const_cast<Controller*>(&work)};
    QList<Controller*> works;
    for (Controller* other : application->findChildren<Controller*>(Qt::FindDirectChildrenOnly)) {
        if (!other->closed || other == &work)
            works.append(other);
    }
    return works;
}
