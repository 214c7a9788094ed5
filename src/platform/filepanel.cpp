#include "platform/filepanel.h"

#include "platform/fileicons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace dialogs {
namespace {

OpenHandler& installed() {
    static OpenHandler handler;
    return handler;
}

// Qt's file dialog writes its memory to a settings file shared by every Qt program, synced to
// the disk, when the dialog is destroyed: on a busy disk that held the window for up to a second
// after the user's choice. So the panel is made once and never destroyed, and its memory is
// handed to the caller instead. (Only a window that closes while the panel is its own takes it along.)
QFileDialog& keptPanel(const QByteArray& state) {
    static QPointer<QFileDialog> panel;
    if (!panel) {
        static NamedFileIcons* const icons = new NamedFileIcons(); // as long-lived as the panel
        panel = new QFileDialog();
        panel->setIconProvider(icons);
        panel->setWindowModality(Qt::ApplicationModal);
        panel->setAcceptMode(QFileDialog::AcceptOpen);
        if (!state.isEmpty())
            panel->restoreState(state);
    }
    return *panel;
}

// The panel opens without the files chosen the time before.
void forgetChoice(QFileDialog& panel) {
    if (auto* list = panel.findChild<QAbstractItemView*>(QStringLiteral("listView")))
        list->selectionModel()->clear();
    if (auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->clear();
}

// As a new dialog would take over from the one before, the folder the panel ended in joins its
// recent folders, the latest five.
void keepRecentFolders(QFileDialog& panel) {
    constexpr qsizetype kept = 5;
    const QStringList recent = panel.history();
    panel.setHistory(recent.mid(std::max<qsizetype>(0, recent.size() - kept)));
}

std::optional<QStringList> fileDialog(const OpenPanel& request) {
    QPointer<QFileDialog> panel = &keptPanel(request.state);
    // A dialog of the active window, so the desktop keeps it above that window. (The panel may
    // still count as active just after it closed.)
    QWidget* window = QApplication::activeWindow();
    panel->setParent(window == panel ? nullptr : window, panel->windowFlags());
    panel->setWindowTitle(request.title);
    panel->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    panel->setNameFilters(request.nameFilters.isEmpty() ? QStringList{QFileDialog::tr("All Files (*)")}
                                                        : request.nameFilters);
    if (!request.folder.isEmpty())
        panel->setDirectory(request.folder);
    forgetChoice(*panel);
    const bool accepted = panel->exec() == QDialog::Accepted;
    if (!panel)
        return std::nullopt;
    panel->setParent(nullptr, panel->windowFlags());
    keepRecentFolders(*panel);
    if (request.keepState)
        request.keepState(panel->saveState());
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
