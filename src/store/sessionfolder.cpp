// Where a work keeps its files: its session folder in the support folder and the image
// folder inside it. Computed on every use; nothing is created here.
#include "editor/controller.h"

#include "core/jsonread.h"
#include "core/supportfolder.h"

QString Controller::sessionDirectory() const {
    return supportFolder() + QStringLiteral("/Sessions/") +
           (sessionFolderName.isEmpty() ? jsonread::uuidText(sessionID) : sessionFolderName);
}

QString Controller::temporary() const {
    return sessionDirectory() + QStringLiteral("/Assets");
}
