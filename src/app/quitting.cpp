// Quitting: the answer to a quit request and the last steps before the process ends.
#include "app/workspace.h"
#include "editor/controller.h"

#include <QCoreApplication>
#include <QTimer>

void Workspace::terminate() {
    const TerminateReply reply = applicationShouldTerminate();
    if (reply == TerminateReply::Now)
        replyToApplicationShouldTerminate(true);
}

Workspace::TerminateReply Workspace::applicationShouldTerminate() {
    // TODO: ask the open works one by one before agreeing; until closing works exists the
    // answer is given at once.
    return TerminateReply::Now;
}

void Workspace::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!shouldTerminate)
        return;
    applicationWillTerminate();
    QCoreApplication::exit(0);
}

void Workspace::applicationWillTerminate() {
    if (inboxTimer)
        inboxTimer->stop();
    for (Controller* work : std::as_const(documents))
        work->finishClosing();
    releaseLock(); // the file itself stays
}
