// The browser job inbox: when it is looked at, and by whom.
#include "app/workspace.h"
#include "editor/controller.h"

#include <QApplication>
#include <QMetaObject>

void Workspace::scanInbox() {
    // Nothing is taken in before launch, in check mode, during a hand-over or a quit, or while a
    // dialog runs (the next tick makes the scan up).
    if (!launched || testing || incoming || terminating || QApplication::activeModalWidget())
        return;
    // TODO: take the oldest job of "Jobs" once browser jobs can be read into a work.
}

void Workspace::inboxChanged() {
    if (testing)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (Controller* work = active())
                activate(work->sessionID);
            scanInbox();
        },
        Qt::QueuedConnection);
}
