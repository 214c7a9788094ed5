// Window actions whose subsystems are not in the tree yet. Each does nothing until its real
// definition arrives; that definition replaces the line here.
#include "editor/controller.h"

void Controller::addFiles() {}
void Controller::appendFiles() {}
void Controller::pastePhoto() {}
void Controller::chromeSetup() {}
void Controller::saveDocument() {}
void Controller::deleteCurrentDraft() {}
