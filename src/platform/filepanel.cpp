#include "platform/filepanel.h"

#include <QApplication>
#include <QFileDialog>
#include <utility>

namespace dialogs {
namespace {

OpenHandler& installed() {
    static OpenHandler handler;
    return handler;
}

std::optional<QStringList> fileDialog(const OpenPanel& panel) {
    QFileDialog dialog(QApplication::activeWindow(), panel.title);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(panel.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!panel.nameFilters.isEmpty())
        dialog.setNameFilters(panel.nameFilters);
    if (!panel.folder.isEmpty())
        dialog.setDirectory(panel.folder);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

} // namespace

std::optional<QStringList> chooseFiles(const OpenPanel& panel) {
    return installed() ? installed()(panel) : fileDialog(panel);
}

OpenHandler setOpenHandler(OpenHandler handler) {
    return std::exchange(installed(), std::move(handler));
}

} // namespace dialogs
