#include "platform/keptpanel.h"

#include "platform/fileicons.h"

#include <QAbstractItemView>
#include <QApplication>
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

} // namespace

void setUp(QFileDialog& panel, const QByteArray& state) {
    static NamedFileIcons* const icons = new NamedFileIcons(); // as long-lived as the panels
    panel.setIconProvider(icons);
    panel.setWindowModality(Qt::ApplicationModal);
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
    prepare();
    const bool accepted = panel->exec() == QDialog::Accepted;
    if (!panel)
        return false;
    panel->setParent(nullptr, panel->windowFlags());
    keepRecentFolders(*panel);
    if (keep)
        keep(panel->saveState());
    return accepted;
}

} // namespace keptpanel
