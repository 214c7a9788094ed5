// The last steps of a work once its window closes.
#include "editor/controller.h"

#include <QDir>
#include <QTimer>

// Until a work can be asked whether it may close, every close request is granted.
bool Controller::windowShouldClose() {
    return true;
}

void Controller::windowWillClose() {
    finishClosing();
    emit closingFinished();
}

// Recovery records and downloads are not kept yet, so closing only stops the work's timer,
// marks it closed and removes its session folder unless it is to be kept.
void Controller::finishClosing() {
    if (closed)
        return;
    if (autosaveTimer)
        autosaveTimer->stop();
    closed = true;
    if (!keepRecovery)
        QDir(sessionDirectory()).removeRecursively();
}
