// Opening a work: its session folder, its window and, in check mode, the command-line checks.
#include "app/workspace.h"
#include "editor/controller.h"
#include "window/checkmode.h"

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>

void Controller::applicationDidFinishLaunching() {
    if (!QDir().mkpath(temporary())) {
        // Without a session folder the work cannot keep its images: leave the normal way,
        // which asks the open works first. Nothing is shown.
        if (workspace)
            QMetaObject::invokeMethod(workspace, &Workspace::terminate, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        return;
    }
    buildWindow();
    if (workspace)
        workspace->installMenu();
    // TODO: the empty work's fingerprint once Controller::manifest is defined.
    savedFingerprint.reset();
    window->show();
    window->raise();
    window->activateWindow();
    if (workspace && workspace->testing && processTestArguments)
        runCheckArguments(*this, QCoreApplication::arguments(),
                          {[this](const QString& folder) { exportTest(folder); },
                           [this](const QString& file) { auditLayout(file); }});
}
