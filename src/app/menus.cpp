// The menu bar of every window and the menu commands, which address the active work.
#include "app/workspace.h"

#include "editor/printing.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "look/theme.h"
#include "store/workfiles.h"
#include "window/documentwindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

namespace {

// Creates the menu item and gives it a key; an empty sequence, as "Dosyadan aç…" passes, leaves
// the item without a shortcut.
QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& key) {
    QAction* item = menu->addAction(title);
    item->setShortcut(key);
    return item;
}

// The workspace is the connection's context, so the command stops reaching it once the workspace
// is destroyed; the item's checked flag from triggered is dropped because the member takes no
// argument.
void addCommand(QMenu* menu, const QString& title, const QKeySequence& key, Workspace& workspace,
                void (Workspace::*action)()) {
    QObject::connect(addItem(menu, title, key), &QAction::triggered, &workspace, action);
}

// Sends an editing command to the focused widget, or to the nearest of its parents that knows it.
void sendToFocus(const char* signature) {
    // Starts at the focused widget and climbs its parents; with no focused widget the loop never
    // runs and the command does nothing.
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        // The signature must be in Qt's normalized form, such as "cut()", or the lookup returns -1
        // and the search moves on to the parent.
        const int method = widget->metaObject()->indexOfMethod(signature);
        if (method >= 0) {
            widget->metaObject()->method(method).invoke(widget);
            return;
        }
    }
}

void addEditCommand(QMenu* menu, const QString& title, const QKeySequence& key, const char* signature) {
    QAction* item = addItem(menu, title, key);
    // The lambda keeps only the pointer, which stays valid because every caller passes a string
    // literal; the item is the context, so the connection ends with the item.
    QObject::connect(item, &QAction::triggered, item, [signature] { sendToFocus(signature); });
}

// Gives "Yapıştır" to the workspace: text goes into a field being edited, photos into the work.
void routePaste(QMenu* edit, Workspace& workspace) {
    for (QAction* item : edit->actions()) {
        const QKeySequence key = item->shortcut();
        // Only the first chord's key is checked, whatever its modifiers, so the first item on V in
        // this menu is the one taken.
        if (!key.isEmpty() && key[0].key() == Qt::Key_V) {
            // Removes every connection of triggered from the item, so after the next line
            // menuPastePhoto is its single handler and runs once per press.
            QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
            QObject::connect(item, &QAction::triggered, &workspace, &Workspace::menuPastePhoto);
            return;
        }
    }
}

// Each call builds a new bar with its own actions, because a bar can belong to one window only;
// the bar has no parent until setMenuBar takes it.
QMenuBar* makeMenuBar(Workspace& workspace) {
    auto* bar = new QMenuBar;
    // The ampersand makes the name's first letter the bar's mnemonic.
    QMenu* application = bar->addMenu(QLatin1Char('&') + productName);
    addCommand(application, QStringLiteral("Vellumo’yı kapat"), Qt::CTRL | Qt::Key_Q, workspace,
               &Workspace::terminate);

    QMenu* file = bar->addMenu(QStringLiteral("&Dosya"));
    addCommand(file, QStringLiteral("Yeni çalışma"), Qt::CTRL | Qt::Key_N, workspace, &Workspace::menuNew);
    addCommand(file, QStringLiteral("Kayıtlı işler…"), Qt::CTRL | Qt::Key_O, workspace,
               &Workspace::menuSaved);
    addCommand(file, QStringLiteral("Dosyadan aç…"), {}, workspace, &Workspace::menuOpen);
    addCommand(file, QStringLiteral("Kaydet"), Qt::CTRL | Qt::Key_S, workspace, &Workspace::menuSave);
    addCommand(file, QStringLiteral("Farklı kaydet…"), Qt::CTRL | Qt::SHIFT | Qt::Key_S, workspace,
               &Workspace::menuSaveAs);
    addCommand(file, QStringLiteral("Yeni iş için fotoğraf…"), Qt::CTRL | Qt::SHIFT | Qt::Key_O, workspace,
               &Workspace::menuAdd);
    addCommand(file, QStringLiteral("Yazdır / PDF…"), Qt::CTRL | Qt::Key_P, workspace, &Workspace::menuPrint);
    addCommand(file, QStringLiteral("Çalışmayı kapat"), Qt::CTRL | Qt::Key_W, workspace,
               &Workspace::menuClose);

    QMenu* edit = bar->addMenu(QStringLiteral("Dü&zen"));
    addCommand(edit, QStringLiteral("Geri al"), Qt::CTRL | Qt::Key_Z, workspace, &Workspace::menuUndo);
    addCommand(edit, QStringLiteral("Yinele"), Qt::CTRL | Qt::SHIFT | Qt::Key_Z, workspace,
               &Workspace::menuRedo);
    edit->addSeparator();
    addEditCommand(edit, QStringLiteral("Kes"), Qt::CTRL | Qt::Key_X, "cut()");
    addEditCommand(edit, QStringLiteral("Kopyala"), Qt::CTRL | Qt::Key_C, "copy()");
    addCommand(edit, QStringLiteral("Yapıştır"), Qt::CTRL | Qt::Key_V, workspace, &Workspace::menuPastePhoto);
    addEditCommand(edit, QStringLiteral("Tümünü seç"), Qt::CTRL | Qt::Key_A, "selectAll()");
    // Runs after every item exists, since it looks the paste item up among the menu's actions.
    routePaste(edit, workspace);
    // F10 opens the first menu, as on the desktop's own programs.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), bar);
    // The first action of the bar is the application menu's, added first above, so the bar is
    // never empty here.
    QObject::connect(menuKey, &QShortcut::activated, bar,
                     [bar] { bar->setActiveAction(bar->actions().first()); });
    return bar;
}

// Pastes into the focused text control when it is being edited; false when there is none.
bool pasteIntoEditedText() {
    // With no focus widget each qobject_cast below yields null, and the function returns false.
    QWidget* focus = QApplication::focusWidget();
    // A read-only field falls through, so the paste goes to the work instead.
    if (auto* line = qobject_cast<QLineEdit*>(focus); line && !line->isReadOnly()) {
        line->paste();
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus); text && !text->isReadOnly()) {
        text->paste();
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus); plain && !plain->isReadOnly()) {
        plain->paste();
        return true;
    }
    return false;
}

} // namespace

void Workspace::installMenu() {
    // One menu bar per window; the window deletes the one it replaces.
    for (Work* work : std::as_const(documents)) {
        // Works without a window are skipped and get no bar.
        if (DocumentWindow* window = windowOf(*work))
            window->setMenuBar(makeMenuBar(*this));
    }
}

void Workspace::menuNew() {
    // The active work is left before the new one comes up, as openProject does before it replaces
    // a work.
    leaveActive();
    newDocument();
}

void Workspace::menuOpen() {
    chooseProject();
}

void Workspace::menuSaved() {
    chooseSavedWork();
}

void Workspace::menuSave() {
    // Like the other commands here, this does nothing when no work is active.
    if (Work* work = active())
        WorkFiles::of(*work)->saveDocument();
}

void Workspace::menuSaveAs() {
    if (Work* work = active())
        WorkFiles::of(*work)->saveDocumentAs();
}

void Workspace::menuPastePhoto() {
    // A field being edited takes the clipboard text first; only otherwise does the active work get
    // a photo.
    if (pasteIntoEditedText())
        return;
    if (Work* work = active())
        WorkImports::of(*work)->pastePhoto();
}

void Workspace::menuAdd() {
    if (Work* work = active())
        WorkImports::of(*work)->addFiles();
}

void Workspace::menuPrint() {
    // The printing gets the work's window, which may be null.
    if (Work* work = active())
        printPhotos(*work, windowOf(*work));
}

void Workspace::menuUndo() {
    if (Work* work = active())
        work->undoEdit();
}

void Workspace::menuRedo() {
    if (Work* work = active())
        work->redoEdit();
}

void Workspace::menuClose() {
    // As if the close button were clicked: the window's own close check decides.
    if (Work* work = active(); work && windowOf(*work))
        windowOf(*work)->close();
}
