// The change notice after every edit of a work.
#include "editor/controller.h"

void Controller::documentChanged() {
    // Applying stored state is not a change; a closed work records nothing more.
    if (restoring || closed)
        return;
    updateDocumentUI();
}
