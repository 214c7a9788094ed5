// Window actions whose subsystems are not in the tree yet. Each does nothing until its real
// definition arrives; that definition replaces the line here.
#include "editor/controller.h"

void Controller::openWhatsAppAccess() {}
void Controller::saveDocument() {}
void Controller::deleteCurrentDraft() {}
// Until changes are tracked a work counts as clean, and there is no record to flush.
bool Controller::isDirty() {
    return false;
}
void Controller::flushRecovery() {}
void Controller::reportAutosaveError(const Error&) {}
