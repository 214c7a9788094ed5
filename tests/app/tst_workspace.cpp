/*
 * Exercises Workspace, which owns the list of works, their DocumentWindows, the pickers that
 * switch between them, the shared menu and the launch. Each test gets a fresh AppFixture and
 * Workspace from init, and cleanup tears them down in reverse. The helpers read a window's menu
 * bar and pickers back as plain text and identities, so the expectations can be written as literal
 * lists. Window activation is asynchronous under the test platform, so steps that change the front
 * window wait with QTRY before checking. The launch test has to stay last, because a failed launch
 * asks the application to quit.
 */
#include "appfixture.h"

#include <QFileInfo>

#include "core/error.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QUndoStack>
#include <cerrno>
#include <memory>

namespace {

// Null when the window's menu widget is not a QMenuBar; menuItem and menuListing dereference the
// result without checking, so they need installMenu to have run first.
QMenuBar* menuBarOf(const DocumentWindow* window) {
    return qobject_cast<QMenuBar*>(window->menuWidget());
}

// Searches the menus in menu-bar order and returns the first item whose text matches exactly,
// access-letter ampersands included. Returns nullptr when nothing matches. Each top-level action
// is assumed to carry a menu.
QAction* menuItem(const DocumentWindow* window, const QString& title) {
    for (QAction* menu : menuBarOf(window)->actions()) {
        for (QAction* item : menu->menu()->actions()) {
            if (item->text() == title)
                return item;
        }
    }
    return nullptr;
}

// "menu | item | key" for every item of the window's menu bar, in order.
QStringList menuListing(const DocumentWindow* window) {
    // Separators appear as "-". Shortcuts use PortableText so that the expected strings, such as
    // "Ctrl+Shift+Z", do not depend on the platform's native key names.
    QStringList listing;
    for (QAction* menu : menuBarOf(window)->actions()) {
        for (QAction* item : menu->menu()->actions()) {
            const QString title = item->isSeparator() ? QStringLiteral("-") : item->text();
            listing.append(menu->text() + QStringLiteral(" | ") + title + QStringLiteral(" | ") +
                           item->shortcut().toString(QKeySequence::PortableText));
        }
    }
    return listing;
}

// Every window's picker lists `titles` for the works that have windows, selects its own work
// and carries each work's identity.
void verifyPickers(const Workspace& workspace, const QStringList& titles) {
    // Only works that have a window count. A windowless work in the list shifts neither the titles
    // nor the indices the pickers are compared against.
    QList<Work*> shown;
    for (Work* work : workspace.documents) {
        if (workspace.windowOf(*work))
            shown.append(work);
    }
    QCOMPARE(shown.size(), titles.size());
    // `own` is the window's position among the shown works, and its picker must select exactly
    // that entry. Example: with three shown works, the second window's picker has currentIndex 1.
    for (qsizetype own = 0; own < shown.size(); ++own) {
        const QComboBox* picker = workspace.windowOf(*shown[own])->controls().workPicker;
        QCOMPARE(picker->count(), int(titles.size()));
        for (int i = 0; i < picker->count(); ++i) {
            QCOMPARE(picker->itemText(i), titles[i]);
            // Each entry's data is the work's sessionID as a QUuid, in the same order as the
            // titles.
            QCOMPARE(picker->itemData(i).value<QUuid>(), shown[i]->sessionID);
        }
        QCOMPARE(picker->currentIndex(), int(own));
    }
}

// activateWindow only requests activation, so the check waits until the application reports this
// window as active.
void bringToFront(QWidget* window) {
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
}

// Clearing the active window is also asynchronous. Tests use this to reach the case where active()
// and the menu commands must pick a work without any front window.
void leaveNoWindowInFront() {
    QApplication::setActiveWindow(nullptr);
    QTRY_VERIFY(!QApplication::activeWindow());
}

} // namespace

// Each slot runs between init and cleanup, so no works, windows or alerts carry over from one test
// to the next.
class WorkspaceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppFixture> fixture;
    std::unique_ptr<Workspace> workspace;

    // Returns nullptr for a work that has no window. pickerOf dereferences the result, so it is
    // only called for works that have one.
    DocumentWindow* windowOf(const Work* work) const { return workspace->windowOf(*work); }
    QComboBox* pickerOf(const Work* work) const { return windowOf(work)->controls().workPicker; }

private slots:
    void init() {
        fixture = std::make_unique<AppFixture>();
        workspace = std::make_unique<Workspace>();
    }

    // The workspace goes first, then pending deferred deletions are flushed so that deleteLater'd
    // works and windows are gone before the fixture is torn down.
    void cleanup() {
        workspace.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fixture.reset();
    }

    // Names are numbered from 1 by a counter that keeps running. After "Adsız çalışma 2" is
    // closed, the next new work is 4, not 2.
    void namesRunOnAndAreNeverReused() {
        QList<Work*> works;
        for (int i = 0; i < 3; ++i)
            works.append(workspace->newDocument());
        QCOMPARE(workspace->documents, works);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(works[i]->documentName, QStringLiteral("Adsız çalışma %1").arg(i + 1));

        const QPointer<Work> second = works[1];
        workspace->documentClosed(second);
        QCOMPARE(workspace->documents, (QList<Work*>{works[0], works[2]}));
        // The work is deleted later rather than at once, so the QPointer is only polled until it
        // becomes null.
        QTRY_VERIFY(!second); // the list was its only owner
        QCOMPARE(workspace->newDocument()->documentName, QStringLiteral("Adsız çalışma 4"));
    }

    // On a 1440 × 900 screen each 1320 × 800 window steps 22 down and right from the one before;
    // where a step would leave the screen's area (inset by 8), it starts again at that edge.
    void newWindowsCascadeInsideTheScreen() {
        // Trace against the right limit 1440 − 8 = 1432 and the bottom limit 900 − 8 = 892. (82,
        // 72) fits, since 82 + 1320 = 1402 and 72 + 800 = 872. For the third window, y = 94 would
        // end at 894 > 892, so y restarts at 8, giving (104, 8). For the fourth, x = 126 would end
        // at 1446 > 1432, so x restarts at 8 and y steps to 30.
        const QList<QPoint> expected = {{60, 50}, {82, 72}, {104, 8}, {8, 30}};
        QList<Work*> works;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            works.append(workspace->newDocument());
            QWidget* window = windowOf(works.last());
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(window->size(), QSize(1320, 800));
            QCOMPARE(window->frameGeometry().topLeft(), expected[i]);
            QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
        }
        // The newest window still open is the one the next steps from: from the third again.
        windowOf(works.last())->close();
        QTRY_VERIFY(!windowOf(works.last())->isVisible());
        // Once the fourth is closed, the step starts from the third at (104, 8). That gives (126,
        // 30), x again overflows to 8, and the result is the same (8, 30).
        QCOMPARE(windowOf(workspace->newDocument())->frameGeometry().topLeft(), expected[3]);
    }

    void newDocumentFields_data() {
        QTest::addColumn<bool>("testing");
        QTest::newRow("check mode") << true;
        QTest::newRow("normal") << false;
    }
    // In check mode (testing), the first work created becomes checkWork; later works never do. An
    // explicit session id is used as given, and one left out gets a fresh, distinct id.
    void newDocumentFields() {
        QFETCH(bool, testing);
        workspace->testing = testing;
        const QUuid session = QUuid::createUuid();
        Work* first = workspace->newDocument(session);
        Work* second = workspace->newDocument();
        QCOMPARE(workspace->checkWork == first, testing); // only the first work of check mode
        QCOMPARE(workspace->checkWork == second, false);
        QCOMPARE(first->sessionID, session);
        QVERIFY(!second->sessionID.isNull() && second->sessionID != session);
        QCOMPARE(first->parent(), workspace.get());
    }

    // One announcement is enough: the pickers show the edited mark that the window has just taken.
    void pickersFollowOneAnnouncement() {
        // A single documentChanged call is enough to mark the window modified and to retitle every
        // picker with the " •" suffix.
        workspace->newDocument();
        Work* second = workspace->newDocument();
        second->documentName = QStringLiteral("Düğün albümü");
        second->documentChanged();
        QVERIFY(windowOf(second)->isWindowModified());
        verifyPickers(*workspace, {QStringLiteral("Adsız çalışma 1"), QStringLiteral("Düğün albümü •")});
    }

    // The windowless work is placed between the first and second so that verifyPickers proves it
    // is skipped, not merely last.
    void pickersListEveryWorkAndMarkEdits() {
        Work* first = workspace->newDocument();
        // A work without a window is neither listed nor counted for the positions.
        auto* bare = new Work(workspace.get());
        workspace->documents.append(bare);
        Work* second = workspace->newDocument();
        Work* third = workspace->newDocument();
        verifyPickers(*workspace, {QStringLiteral("Adsız çalışma 1"), QStringLiteral("Adsız çalışma 2"),
                                   QStringLiteral("Adsız çalışma 3")});
        QCOMPARE(windowOf(bare), nullptr);

        // Setting the modified flag alone does not update the pickers; refreshPickers is what adds
        // the " •" mark.
        windowOf(second)->setWindowModified(true);
        workspace->refreshPickers();
        verifyPickers(*workspace, {QStringLiteral("Adsız çalışma 1"), QStringLiteral("Adsız çalışma 2 •"),
                                   QStringLiteral("Adsız çalışma 3")});

        // Nothing changed: the pickers are left as they are.
        pickerOf(first)->setItemText(0, QStringLiteral("eski"));
        // If refreshPickers rewrote every picker on each call, this hand-set text would be
        // replaced. The check shows it leaves pickers alone when the titles it would show have not
        // changed.
        workspace->refreshPickers();
        QCOMPARE(pickerOf(first)->itemText(0), QStringLiteral("eski"));

        // Clearing the mark and renaming in one refresh checks that both changes land together.
        windowOf(second)->setWindowModified(false);
        second->documentName = QStringLiteral("Düğün albümü");
        workspace->refreshPickers();
        verifyPickers(*workspace, {QStringLiteral("Adsız çalışma 1"), QStringLiteral("Düğün albümü"),
                                   QStringLiteral("Adsız çalışma 3")});

        // Closing a work removes its entry from every remaining picker at once, and the other
        // pickers' selections shift down with it.
        workspace->documentClosed(first);
        verifyPickers(*workspace, {QStringLiteral("Düğün albümü"), QStringLiteral("Adsız çalışma 3")});
        QVERIFY(pickerOf(third)->count() == 2);
    }

    // Emitting activated with a work's entry brings that work's window forward.
    void switchDocumentBringsChosenWorkForward() {
        Work* first = workspace->newDocument();
        Work* second = workspace->newDocument();
        bringToFront(windowOf(first));
        pickerOf(first)->setCurrentIndex(1);
        emit pickerOf(first)->activated(1);
        QTRY_COMPARE(QApplication::activeWindow(), windowOf(second));

        // An entry without a work's identity does nothing.
        bringToFront(windowOf(first));
        // Data 7 is not a QUuid, so the switch finds no work and the front window stays as it is.
        pickerOf(first)->addItem(QStringLiteral("x"), 7);
        pickerOf(first)->setCurrentIndex(2);
        emit pickerOf(first)->activated(2);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), windowOf(first));

        // A running dialog keeps the focus.
        QDialog dialog(windowOf(first));
        dialog.setModal(true);
        dialog.show();
        bringToFront(&dialog);
        workspace->activate(second->sessionID);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &dialog);
    }

    // A picker goes on naming its own work after another was chosen in it, so the next choice
    // by keys starts from its own work.
    void pickerNamesItsOwnWork() {
        // Home moves the third window's picker to entry 0, which brings the first work forward,
        // but the picker snaps back to 2. If it stayed at 0, Up would have nowhere to go; from 2
        // it reaches 1 and so the second work.
        Work* first = workspace->newDocument();
        Work* second = workspace->newDocument();
        Work* third = workspace->newDocument();
        bringToFront(windowOf(third));
        QTest::keyClick(pickerOf(third), Qt::Key_Home);
        QTRY_COMPARE(QApplication::activeWindow(), windowOf(first));
        QCOMPARE(pickerOf(third)->currentIndex(), 2);

        bringToFront(windowOf(third));
        QTest::keyClick(pickerOf(third), Qt::Key_Up);
        QTRY_COMPARE(QApplication::activeWindow(), windowOf(second));
        verifyPickers(*workspace, {first->documentName, second->documentName, third->documentName});
    }

    // Each row builds the list, optionally with a windowless work at index 0, and fixes which
    // window or dialog is in front. It then names the index active() must return. Example: with a
    // windowless work first and no window in front, the answer is index 0, not a windowed work.
    void activeWork_data() {
        QTest::addColumn<bool>("windowless"); // a work without a window comes first
        QTest::addColumn<int>("front");       // index of the work in front; -1 none
        QTest::addColumn<bool>("dialog");     // a dialog of that work is the active window
        QTest::addColumn<int>("expected");
        QTest::newRow("front window") << false << 0 << false << 0;
        QTest::newRow("dialog over a work") << false << 0 << true << 0;
        QTest::newRow("no window in front: the last") << false << -1 << false << 1;
        QTest::newRow("no window in front, work without window") << true << -1 << false << 0;
        QTest::newRow("front window, work without window") << true << 1 << false << 1;
    }
    void activeWork() {
        QFETCH(bool, windowless);
        QFETCH(int, front);
        QFETCH(bool, dialog);
        QFETCH(int, expected);
        // With no works at all, active() is null.
        QCOMPARE(workspace->active(), nullptr);
        if (windowless)
            workspace->documents.append(new Work(workspace.get()));
        workspace->newDocument();
        workspace->newDocument();
        // The dialog is parented to the work's window, and active() must map it back to that work.
        std::unique_ptr<QDialog> box;
        if (front < 0) {
            leaveNoWindowInFront();
        } else if (dialog) {
            box = std::make_unique<QDialog>(windowOf(workspace->documents[front]));
            box->show();
            bringToFront(box.get());
        } else {
            bringToFront(windowOf(workspace->documents[front]));
        }
        QCOMPARE(workspace->active(), workspace->documents[expected]);
    }

    // Each window gets its own menu bar object, but all of them list the same items.
    void menuBarOfEveryWindow() {
        DocumentWindow* first = windowOf(workspace->newDocument());
        DocumentWindow* second = windowOf(workspace->newDocument());
        workspace->installMenu();
        QVERIFY(menuBarOf(first) && menuBarOf(second) && menuBarOf(first) != menuBarOf(second));
        const QStringList expected = {
            QStringLiteral("&Vellumo | Vellumo’yı kapat | Ctrl+Q"),
            QStringLiteral("&Dosya | Yeni çalışma | Ctrl+N"),
            QStringLiteral("&Dosya | Kayıtlı işler… | Ctrl+O"),
            QStringLiteral("&Dosya | Dosyadan aç… | "),
            QStringLiteral("&Dosya | Kaydet | Ctrl+S"),
            QStringLiteral("&Dosya | Farklı kaydet… | Ctrl+Shift+S"),
            QStringLiteral("&Dosya | Yeni iş için fotoğraf… | Ctrl+Shift+O"),
            QStringLiteral("&Dosya | Yazdır / PDF… | Ctrl+P"),
            QStringLiteral("&Dosya | Çalışmayı kapat | Ctrl+W"),
            QStringLiteral("Dü&zen | Geri al | Ctrl+Z"),
            QStringLiteral("Dü&zen | Yinele | Ctrl+Shift+Z"),
            QStringLiteral("Dü&zen | - | "),
            QStringLiteral("Dü&zen | Kes | Ctrl+X"),
            QStringLiteral("Dü&zen | Kopyala | Ctrl+C"),
            QStringLiteral("Dü&zen | Yapıştır | Ctrl+V"),
            QStringLiteral("Dü&zen | Tümünü seç | Ctrl+A"),
        };
        QCOMPARE(menuListing(first), expected);
        QCOMPARE(menuListing(second), expected);
    }

    // The menus open from the keyboard: each title's access letter with Alt, and F10.
    void menusOpenFromTheKeyboard_data() {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("menu");
        // Alt plus the letter after "&" in a title opens that menu. F10 opens the first menu,
        // "&Vellumo".
        QTest::newRow("Alt+V") << (Qt::ALT | Qt::Key_V) << QStringLiteral("&Vellumo");
        QTest::newRow("Alt+D") << (Qt::ALT | Qt::Key_D) << QStringLiteral("&Dosya");
        QTest::newRow("Alt+Z") << (Qt::ALT | Qt::Key_Z) << QStringLiteral("Dü&zen");
        QTest::newRow("F10") << QKeyCombination(Qt::Key_F10) << QStringLiteral("&Vellumo");
    }
    void menusOpenFromTheKeyboard() {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, menu);
        DocumentWindow* window = windowOf(workspace->newDocument());
        bringToFront(window);
        QTest::keySequence(window, QKeySequence(key));
        QMenu* opened = nullptr;
        // The opened menu shows up as the active popup. It is assigned inside the wait so the
        // title can be checked afterwards.
        QTRY_VERIFY((opened = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QCOMPARE(opened->title(), menu);
        opened->close();
    }

    // Both works get the same undo stack, which ends at index 1. Undo on the affected work gives 0
    // and redo gives 2, while the other work stays at 1. With no window in front, the rows expect
    // work 1 to be affected.
    void menuCommandsReachTheActiveWork_data() {
        QTest::addColumn<int>("front"); // -1: no window in front
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("affected");
        QTest::addColumn<int>("index");
        QTest::newRow("undo, first in front") << 0 << QStringLiteral("Geri al") << 0 << 0;
        QTest::newRow("undo, none in front") << -1 << QStringLiteral("Geri al") << 1 << 0;
        QTest::newRow("redo, first in front") << 0 << QStringLiteral("Yinele") << 0 << 2;
        QTest::newRow("redo, none in front") << -1 << QStringLiteral("Yinele") << 1 << 2;
    }
    void menuCommandsReachTheActiveWork() {
        QFETCH(int, front);
        QFETCH(QString, item);
        QFETCH(int, affected);
        QFETCH(int, index);
        for (int i = 0; i < 2; ++i) {
            Work* work = workspace->newDocument();
            work->undoStack()->push(new QUndoCommand(QStringLiteral("a")));
            work->undoStack()->push(new QUndoCommand(QStringLiteral("b")));
            work->undoStack()->undo();
        }
        workspace->installMenu();
        if (front < 0)
            leaveNoWindowInFront();
        else
            bringToFront(windowOf(workspace->documents[front]));
        // The command is always triggered from the first window's menu, yet it must act on the
        // active work, which is not necessarily that window's.
        menuItem(windowOf(workspace->documents[0]), item)->trigger();
        for (int i = 0; i < 2; ++i)
            QCOMPARE(workspace->documents[i]->undoStack()->index(), i == affected ? index : 1);
    }

    // A new work from the menu continues the naming counter, so it becomes "Adsız çalışma 3".
    void newAndCloseFromTheMenu() {
        Work* first = workspace->newDocument();
        Work* second = workspace->newDocument();
        workspace->installMenu();
        menuItem(windowOf(second), QStringLiteral("Yeni çalışma"))->trigger();
        QCOMPARE(workspace->documents.size(), 3);
        QCOMPARE(workspace->documents.last()->documentName, QStringLiteral("Adsız çalışma 3"));

        bringToFront(windowOf(first));
        const QPointer<Work> closing = first;
        const QString session = first->sessionDirectory();
        QVERIFY(QFileInfo(session).isDir());
        // Close is triggered from the second window's menu while the first is in front, so it is
        // the first that closes; the second stays visible.
        menuItem(windowOf(second), QStringLiteral("Çalışmayı kapat"))->trigger();
        QVERIFY(windowOf(second)->isVisible());
        // A closed work leaves the list, and its session folder goes with it.
        QTRY_VERIFY(!closing);
        QVERIFY(!workspace->documents.contains(first));
        QVERIFY(!QFileInfo::exists(session));
    }

    void pasteGoesToAFieldBeingEdited_data() {
        QTest::addColumn<bool>("editable");
        QTest::newRow("editable field") << true;
        QTest::newRow("read-only field") << false;
    }
    // With a line edit focused, the Paste item puts the clipboard text into it. A read-only field
    // is left empty.
    void pasteGoesToAFieldBeingEdited() {
        QFETCH(bool, editable);
        Work* work = workspace->newDocument();
        workspace->installMenu();
        QApplication::clipboard()->setText(QStringLiteral("12,5"));
        auto* field = new QLineEdit(windowOf(work));
        field->setReadOnly(!editable);
        field->show();
        bringToFront(windowOf(work));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        menuItem(windowOf(work), QStringLiteral("Yapıştır"))->trigger();
        QCOMPARE(field->text(), editable ? QStringLiteral("12,5") : QString());
    }

    // reopen opens an empty work when there are none. Otherwise it brings the active work forward
    // without adding one; with no window in front, that is the last work created here.
    void reopenOpensAWorkOrBringsTheActiveOneForward() {
        QVERIFY(workspace->reopen());
        QCOMPARE(workspace->documents.size(), 1);
        Work* second = workspace->newDocument();
        leaveNoWindowInFront();
        QVERIFY(workspace->reopen());
        QCOMPARE(workspace->documents.size(), 2);
        QTRY_COMPARE(QApplication::activeWindow(), windowOf(second));

        // A minimised window is brought back, not only raised behind the task bar.
        windowOf(second)->showMinimized();
        leaveNoWindowInFront();
        QTRY_VERIFY(windowOf(second)->isMinimized());
        QVERIFY(workspace->reopen());
        QCOMPARE(workspace->documents.size(), 2);
        QTRY_VERIFY(!windowOf(second)->isMinimized());
        QVERIFY(windowOf(second)->isVisible());
    }

    void restoreQuestion_data() {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("restore");
        QTest::newRow("restore three") << qsizetype(3) << 0 << true;
        QTest::newRow("later") << qsizetype(1) << 1 << false;
        QTest::newRow("closed without a button") << qsizetype(12) << -1 << false;
    }
    // fixture->answer is the index of the button the alert returns: 0 restores, 1 means later, and
    // -1 stands for a dialog closed without a button. Only 0 gives true.
    void restoreQuestion() {
        QFETCH(qsizetype, count);
        QFETCH(int, answer);
        QFETCH(bool, restore);
        fixture->answer = answer;
        QCOMPARE(Workspace::askToRestore(count), restore);
        QCOMPARE(fixture->alerts.size(), 1);
        const dialogs::Alert& alert = fixture->alerts.first();
        QCOMPARE(alert.message, QStringLiteral("Önceki çalışmalar bulundu"));
        QCOMPARE(alert.informativeText,
                 QString::number(count) +
                     QStringLiteral(" çalışma, son otomatik kayıtlarıyla geri yüklenebilir. "
                                    "Daha sonra derseniz kurtarma dosyaları korunur."));
        QCOMPARE(alert.buttons,
                 (QStringList{QStringLiteral("Çalışmaları geri yükle"), QStringLiteral("Daha sonra")}));
    }

    // Kept last: a launch that fails asks the application to quit, which ends any later event loop.
    void launch_data() {
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<bool>("supportBlocked");
        QTest::addColumn<bool>("launched");
        QTest::addColumn<int>("works");
        QTest::newRow("normal start: one empty work") << false << false << true << 1;
        QTest::newRow("handed-over file: no empty work") << true << false << true << 0;
        QTest::newRow("support folder cannot be made") << false << true << false << 0;
    }
    // Each row drives one launch path and checks the works it leaves, the lock file's existence
    // and how many critical alerts appear.
    void launch() {
        QFETCH(bool, handedOver);
        QFETCH(bool, supportBlocked);
        QFETCH(bool, launched);
        QFETCH(int, works);
        QString support = fixture->storage.path();
        // A regular file is created and the support folder is pointed beneath it. Making that
        // folder then fails with ENOTDIR, which the critical alert has to report.
        if (supportBlocked) {
            QFile blocker(support + QStringLiteral("/file"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            support = blocker.fileName() + QStringLiteral("/Layvo");
            qputenv("VELLUMO_TEST_STORAGE", support.toUtf8());
        }
        const QStringList files = {fixture->storage.path() + QStringLiteral("/notlar.txt")};
        // Files given before the launch are only stored in deferredFiles. The launch must take
        // them up, leaving the list empty, and must create no empty work.
        if (handedOver) {
            workspace->openFiles(files);
            QCOMPARE(workspace->deferredFiles, files);
        }
        workspace->launch();
        QCOMPARE(workspace->launched, launched);
        QCOMPARE(workspace->documents.size(), works);
        QVERIFY(workspace->deferredFiles.isEmpty());
        // The lock file exists after a successful launch and is absent after a failed one.
        QCOMPARE(QFile::exists(support + QStringLiteral("/workspace.lock")), launched);
        QList<dialogs::Alert> critical;
        // Only critical alerts count here; any other alerts raised on the way are not checked.
        for (const dialogs::Alert& alert : std::as_const(fixture->alerts)) {
            if (alert.style == dialogs::Style::Critical)
                critical.append(alert);
        }
        QCOMPARE(critical.size(), supportBlocked ? 1 : 0);
        if (supportBlocked)
            QCOMPARE(critical.first().message, systemError(ENOTDIR).description());
    }
};

// QTEST_MAIN builds the application object the window, clipboard and focus checks need, then runs
// the slots in the order they are declared.
QTEST_MAIN(WorkspaceTest)
#include "tst_workspace.moc"
