// The work bar's actions, which a work hands to the workspace while it still exists.
#include "app/workspace.h"
#include "editor/controller.h"

#include <QComboBox>

void Controller::newDocument() {
    if (workspace)
        workspace->newDocument();
}

// Null when there is no workspace; otherwise the workspace's new work, already shown in its own
// window.
Controller* Controller::newWork(const std::optional<QUuid>& session) {
    return workspace ? workspace->newDocument(session) : nullptr;
}

void Controller::activateWork(const QUuid& session) {
    if (workspace)
        workspace->activate(session);
}

qsizetype Controller::workCount() const {
    return workspace ? workspace->documents.size() : 0;
}

void Controller::openSavedWork() {
    if (workspace)
        workspace->chooseSavedWork();
}

void Controller::switchDocument() {
    // A current index below zero means the picker has no chosen item, so there is no session to
    // read.
    if (!workspace || workPicker->currentIndex() < 0)
        return;
    const QVariant item = workPicker->currentData();
    // Only an item whose data is a session id switches works; the workspace fills each picker
    // entry with its work's sessionID.
    if (item.metaType() == QMetaType::fromType<QUuid>())
        workspace->activate(item.value<QUuid>());
}
