// Opening a work: its session folder, its window and, in check mode, the command-line checks.
#include "editor/controller.h"
#include "store/manifest.h"
#include "window/checkmode.h"

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>

void Controller::applicationDidFinishLaunching() {
    if (!QDir().mkpath(temporary())) {
        // Without a session folder the work cannot keep its images: leave the normal way,
        // which asks the open works first. Nothing is shown.
        if (!workspace.isNull())
            emit terminateRequested();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        return;
    }
    buildWindow();
    emit windowBuilt();
    // The state the window opens with counts as saved; a fingerprint that fails counts as none.
    try {
        savedFingerprint = manifest().fingerprint();
    } catch (const Error&) {
        savedFingerprint.reset();
    }
    window->show();
    window->raise();
    window->activateWindow();
    // Only the first work of a check-mode launch processes the test arguments.
    if (!workspace.isNull() && processTestArguments)
        runCheckArguments(*this, QCoreApplication::arguments(),
                          {[this](const QString& folder) { exportTest(folder); },
                           [this](const QString& file) { auditLayout(file); }});
}
