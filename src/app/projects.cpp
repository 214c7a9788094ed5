// Opening projects: files handed over by the system, the open panel and the saved-works chooser.
#include "app/workspace.h"

void Workspace::openFiles(const QStringList& paths) {
    if (!launched) {
        deferredFiles.append(paths); // the launch opens them
        return;
    }
    for (const QString& path : paths)
        openProject(path);
}

void Workspace::openProject(const QString& bundle) {
    Q_UNUSED(bundle)
    // TODO: open the bundle in a work once projects can be opened.
}

void Workspace::chooseProject() {
    // TODO: the open panel for project bundles.
}

void Workspace::chooseSavedWork() {
    // TODO: the chooser of the saved works in "Projects".
}
