#include "platform/filepanel.h"

#include "platform/keptpanel.h"

#include <utility>

namespace dialogs {
namespace {

OpenHandler& installed() {
    static OpenHandler handler;
    return handler;
}

std::optional<QStringList> fileDialog(const OpenPanel& request) {
    static QPointer<QFileDialog> kept;
    QPointer<QFileDialog> panel = &keptpanel::made(kept, request.state);
    const bool accepted = keptpanel::run(
        *panel,
        [&] {
            panel->setWindowTitle(request.title);
            panel->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
            panel->setNameFilters(request.nameFilters.isEmpty()
                                      ? QStringList{QFileDialog::tr("All Files (*)")}
                                      : request.nameFilters);
            if (!request.folder.isEmpty())
                panel->setDirectory(request.folder);
        },
        request.keepState);
    if (!accepted)
        return std::nullopt;
    return panel->selectedFiles();
}

} // namespace

std::optional<QStringList> chooseFiles(const OpenPanel& panel) {
    return installed() ? installed()(panel) : fileDialog(panel);
}

OpenHandler setOpenHandler(OpenHandler handler) {
    return std::exchange(installed(), std::move(handler));
}

} // namespace dialogs
