// The window's document state: title, edited mark and save status.
#include "editor/controller.h"

void Controller::updateDocumentUI() {}
