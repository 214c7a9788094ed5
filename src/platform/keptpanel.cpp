#include "platform/keptpanel.h"

#include "platform/fileicons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <algorithm>

namespace keptpanel {
namespace {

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

QFileSystemModel* filesOf(QFileDialog& panel) {
    return panel.findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model"));
}

const char* const folderShown = "keptpanelFolder";

// A panel off the screen watches nothing: its file model stops watching folders and lets go of
// the one it showed, so files coming and going there cost the window nothing. (Qt marks the
// folder it leaves to be listed afresh when it is shown again.)
void putAway(QFileDialog& panel) {
    QFileSystemModel* files = filesOf(panel);
    if (!files)
        return;
    panel.setProperty(folderShown, files->rootPath());
    files->setOption(QFileSystemModel::DontWatchForChanges, true);
    // Unannounced, so that the panel's way back does not learn an empty folder.
    const QSignalBlocker quiet(files);
    files->setRootPath(QString());
}

// Watching again, before the run chooses its folder; the one shown last when it chooses none.
void takeOut(QFileDialog& panel, const std::function<void()>& prepare) {
    QFileSystemModel* files = filesOf(panel);
    if (files)
        files->setOption(QFileSystemModel::DontWatchForChanges, false);
    prepare();
    const QString shown = panel.property(folderShown).toString();
    if (files && files->rootPath().isEmpty() && !shown.isEmpty())
        panel.setDirectory(shown);
}

// The name field's list of completions is a window of its own: a panel closed by Return while it
// showed would leave it over the window, taking the next click.
void closeCompletions(QFileDialog& panel) {
    if (auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        if (QCompleter* completer = name->completer(); completer && completer->popup())
            completer->popup()->hide();
    }
}

} // namespace

void setUp(QFileDialog& panel, const QByteArray& state) {
    static NamedFileIcons* const icons = new NamedFileIcons(); // as long-lived as the panels
    panel.setIconProvider(icons);
    panel.setWindowModality(Qt::ApplicationModal);
    QObject::connect(&panel, &QDialog::finished, &panel, [&panel] { closeCompletions(panel); });
    if (!state.isEmpty())
        panel.restoreState(state);
}

bool run(QFileDialog& kept, const std::function<void()>& prepare,
         const std::function<void(const QByteArray&)>& keep) {
    QPointer<QFileDialog> panel = &kept;
    // A dialog of the active window, so the desktop keeps it above that window. (The panel may
    // still count as active just after it closed.)
    QWidget* window = QApplication::activeWindow();
    panel->setParent(window == panel ? nullptr : window, panel->windowFlags());
    forgetChoice(*panel);
    takeOut(*panel, prepare);
    const bool accepted = panel->exec() == QDialog::Accepted;
    if (!panel)
        return false;
    panel->setParent(nullptr, panel->windowFlags());
    keepRecentFolders(*panel);
    if (keep)
        keep(panel->saveState());
    putAway(*panel);
    return accepted;
}

} // namespace keptpanel
