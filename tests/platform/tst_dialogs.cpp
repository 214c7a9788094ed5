/*
 * Drives the application's alerts and file panels the way a person would. Each test queues a
 * zero-delay timer before calling a blocking dialogs:: or panels:: function. The timer runs inside
 * that call's modal loop, finds the dialog as the active modal widget, inspects it and answers
 * with keys, clicks, accept or reject. What the call returns is checked afterwards. Standard-paths
 * test mode keeps remembered panel state and Qt's settings out of the user's files, and the
 * inotify helper shows whether a hidden panel still watches its folder.
 */
#include "platform/dialogs.h"
#include "platform/filepanel.h"
#include "platform/panels.h"

#include "inotifywatches.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// The one file panel on the screen, or null.
QFileDialog* shownPanel() {
    // Only meaningful while a panel's modal loop runs, that is, inside a timer callback queued
    // before the panel was opened.
    return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
}

QLineEdit* nameField(QFileDialog* panel) {
    // Found by object name, so this returns null when the panel has no line edit of that name.
    return panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The names the panel's list shows.
QStringList listedNames(QFileDialog* panel) {
    QStringList names;
    // A missing list view leaves the result empty instead of failing. Rows are read under the
    // view's root index, which is the folder the panel shows.
    auto* list = panel->findChild<QListView*>(QStringLiteral("listView"));
    for (int row = 0; list && row < list->model()->rowCount(list->rootIndex()); ++row)
        names.append(list->model()->index(row, 0, list->rootIndex()).data().toString());
    return names;
}

// Runs the panel of that kind ("photos", "open" or "save"); its answer is given by `answer` once
// it is on the screen.
QStringList runPanel(const QString& kind, const QString& folder,
                     const std::function<void(QFileDialog*)>& answer) {
    // Queued before the blocking call below so that it runs inside the panel's modal loop.
    QTimer::singleShot(0, [answer] {
        // QPointer becomes null if answering destroys the panel, so the visibility check after the
        // answer never touches a deleted dialog.
        QPointer<QFileDialog> panel = shownPanel();
        QVERIFY(panel);
        answer(panel);
        if (panel && panel->isVisible())
            panel->reject(); // a check failed on the way
    });
    // Photos go through dialogs::chooseFiles with the given folder and the third field set to
    // true. A cancelled run gives an empty list.
    if (kind == QLatin1String("photos"))
        return dialogs::chooseFiles({QStringLiteral("Fotoğraf ekle"), {}, true, folder})
            .value_or(QStringList());
    // Project panels go through panels::run without the folder argument, so they open wherever
    // their own memory points. The first flag is set for a save panel.
    return panels::run({kind == QLatin1String("save"), QStringLiteral("Proje"),
                        QStringLiteral("Yeni.vellumo"), QStringLiteral("vellumo"),
                        kind == QLatin1String("open")});
}

void typeAndReturn(QFileDialog* panel, const QString& typed) {
    // Return is pressed on the name field itself, as after typing, so the panel's own handling of
    // typed text runs instead of a direct accept.
    nameField(panel)->setText(typed);
    QTest::keyClick(nameField(panel), Qt::Key_Return);
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // The panels' memory and Qt's own settings file stay out of the user's configuration.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void handlerAnswersInsteadOfAPerson() {
        QList<dialogs::Alert> asked;
        // The handler takes the place of the message box for every alert and question; returning 1
        // answers each one as if its second button were chosen.
        const dialogs::Handler previous = dialogs::setHandler([&](const dialogs::Alert& alert) {
            asked.append(alert);
            return 1;
        });
        QCOMPARE(dialogs::ask({QStringLiteral("Soru"),
                               QStringLiteral("Ayrıntı"),
                               {QStringLiteral("Evet"), QStringLiteral("Hayır")}}),
                 1);
        // A plain alert goes through the same handler, with no buttons and with its style passed
        // along.
        dialogs::alert(QStringLiteral("Vellumo"), QStringLiteral("Bir hata."), dialogs::Style::Critical);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].buttons, QStringList({QStringLiteral("Evet"), QStringLiteral("Hayır")}));
        QCOMPARE(asked[1].informativeText, QStringLiteral("Bir hata."));
        QVERIFY(asked[1].buttons.isEmpty());
        QVERIFY(asked[1].style == dialogs::Style::Critical);
        QVERIFY(dialogs::setHandler(previous)); // hands back the test's own handler
    }

    void messageBoxReportsTheChosenButton_data() {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("press"); // a button title, or "Escape"
        QTest::addColumn<int>("answer");
        const QStringList two{QStringLiteral("Kaydet"), QStringLiteral("İptal")};
        QTest::newRow("first") << two << QStringLiteral("Kaydet") << 0;
        QTest::newRow("second") << two << QStringLiteral("İptal") << 1;
        // Rows pin the keys. Escape answers with the last of two buttons and Return with the
        // first. An alert given no buttons answers 0 to Return, its single default button.
        QTest::newRow("escape-is-the-last") << two << QStringLiteral("Escape") << 1;
        QTest::newRow("return-is-the-first") << two << QStringLiteral("Return") << 0;
        QTest::newRow("one-default-button") << QStringList() << QStringLiteral("Return") << 0;
    }
    void messageBoxReportsTheChosenButton() {
        QFETCH(QStringList, buttons);
        QFETCH(QString, press);
        // The accessory lives on the test's stack. ask must show it inside the box and give it
        // back without a parent; otherwise deleting the box would delete it too, before its own
        // scope ends.
        QLineEdit accessory(QStringLiteral("Adsız çalışma"));
        bool accessoryShown = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // Read while the box is up, because after ask returns the accessory has no parent.
            accessoryShown = box->isAncestorOf(&accessory);
            if (press == QLatin1String("Escape") || press == QLatin1String("Return")) {
                QTest::keyClick(box, press == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return);
                return;
            }
            // Buttons are matched by their shown title, so the rows must spell titles exactly as
            // the box shows them.
            for (QAbstractButton* button : box->buttons())
                if (button->text() == press)
                    button->click();
        });
        const int answer = dialogs::ask({QStringLiteral("Çalışmayı kitaplığa kaydet"), QString(), buttons,
                                         dialogs::Style::Informational, &accessory});
        QTEST(answer, "answer");
        QVERIFY(accessoryShown);
        QVERIFY(!accessory.parent()); // back with its owner
    }

    // The message is the alert's bold heading with the informative text under it; the title bar
    // only names the program.
    void messageIsTheHeading() {
        // The title is program-wide state, so it is cleared right after the alert to keep later
        // tests free of it.
        dialogs::setTitle(QStringLiteral("Vellumo"));
        QString text, informative, title;
        bool bold = false;
        int topRoom = 0;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            informative = box->informativeText();
            title = box->windowTitle();
            // If no label has this object name, bold and topRoom keep false and 0 and both checks
            // below fail.
            if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                bold = heading->font().bold();
                topRoom = heading->contentsMargins().top();
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        dialogs::alert(QStringLiteral("Önceki çalışmalar bulundu"),
                       QStringLiteral("Ödeme belgesi açılamadı."));
        dialogs::setTitle(QString());
        QCOMPARE(text, QStringLiteral("Önceki çalışmalar bulundu"));
        QCOMPARE(informative, QStringLiteral("Ödeme belgesi açılamadı."));
        QCOMPARE(title, QStringLiteral("Vellumo"));
        QVERIFY(bold);
        // A top margin is expected above the heading; 0 would leave it flush with the box's upper
        // edge.
        QVERIFY(topRoom > 0);
    }

    void openPanelReturnsTheChosenFiles() {
        QTemporaryDir folder;
        // Three empty files, two matching the filter and one not; only the two named in selectFile
        // should come back.
        for (const char* name : {"a.png", "b.jpg", "c.txt"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList filters;
        QString openedIn;
        QTimer::singleShot(0, this, [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(panel);
            filters = panel->nameFilters();
            openedIn = panel->directory().absolutePath();
            QCOMPARE(panel->windowTitle(), QStringLiteral("Fotoğraf ekle"));
            QCOMPARE(panel->fileMode(), QFileDialog::ExistingFiles);
            // Several files are given as quoted names separated by a space, the form the panel's
            // name field uses for a multiple choice.
            panel->selectFile(QStringLiteral("\"a.png\" \"b.jpg\""));
            static_cast<QDialog*>(panel)->accept(); // the panel's own check of the choice runs
        });
        const auto chosen = dialogs::chooseFiles({QStringLiteral("Fotoğraf ekle"),
                                                  {QStringLiteral("Görseller (*.png *.jpg)")},
                                                  true,
                                                  folder.path()});
        // Both sides go through absolutePath so that two spellings of the same folder compare
        // equal.
        QCOMPARE(openedIn, QDir(folder.path()).absolutePath());
        QVERIFY(chosen);
        // The optional being set tells a choice from a cancel; its list holds the two chosen
        // paths.
        QCOMPARE(QStringList(*chosen).size(), 2);
        QCOMPARE(filters, QStringList{QStringLiteral("Görseller (*.png *.jpg)")});

        // Closing the panel counts as a cancel, so chooseFiles must return an empty optional
        // rather than an empty list.
        QTimer::singleShot(0, this, [] { QApplication::activeModalWidget()->close(); });
        QVERIFY(!dialogs::chooseFiles({QStringLiteral("Yeni iş için fotoğraf seç"), {}}));
    }

    // The panel hands its memory (the folders it went through) to its caller and takes it back
    // when it is made; it opens without the files chosen the time before, and leaves the
    // settings file that Qt's dialogs share alone, since that one is synced as it is written.
    void openPanelKeepsItsMemoryWithItsCaller() {
        QTemporaryDir folder;
        QDir(folder.path()).mkpath(QStringLiteral("eski"));
        const QString photo = folder.filePath(QStringLiteral("eski/a.png"));
        QVERIFY(QFile(photo).open(QIODevice::WriteOnly));
        // The shared settings file of Qt's dialogs is deleted first, so its absence at the end
        // shows that the panels wrote nothing there.
        const QString qtSettings = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
        QFile::remove(qtSettings);
        QByteArray kept;
        dialogs::OpenPanel request{
            QStringLiteral("Fotoğraf ekle"), {}, true, folder.filePath(QStringLiteral("eski"))};
        // keepState receives the panel's saved state, which is kept here as a caller would keep it
        // between runs.
        request.keepState = [&kept](const QByteArray& state) { kept = state; };
        QTimer::singleShot(0, this, [] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(panel);
            panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("a.png"));
            static_cast<QDialog*>(panel)->accept();
        });
        // Typing the name and accepting chooses the file in the panel's folder, and it comes back
        // as a full path.
        QCOMPARE(dialogs::chooseFiles(request), std::optional<QStringList>(QStringList{photo}));

        QString typed;
        QStringList history;
        QTimer::singleShot(0, this, [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(panel);
            typed = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            history = panel->history();
            panel->reject();
        });
        // The second run uses the same request opened at the parent folder. Its name field must
        // not hold the earlier a.png, and its history must still contain the subfolder passed
        // through before.
        request.folder = folder.path();
        QVERIFY(!dialogs::chooseFiles(request));
        QCOMPARE(typed, QString());
        QVERIFY(history.contains(folder.filePath(QStringLiteral("eski"))));
        // Deferred deletions are flushed so that a panel which writes settings when destroyed has
        // done so before the file's absence is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!QFile::exists(qtSettings));
        // A panel made in a later run takes that memory back.
        QFileDialog later;
        // A fresh QFileDialog accepts the kept bytes as its own saved state, history included, so
        // the caller's copy is enough to restore the panel's memory.
        QVERIFY(later.restoreState(kept));
        QVERIFY(later.history().contains(folder.filePath(QStringLiteral("eski"))));
    }

    void returnCanChooseNothingAndEscapeANamedButton() {
        // A picture of 440 × 200, larger than the room the box gives a picture.
        QImage picture(440, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        bool stayedAfterReturn = false;
        QSize shown;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // The picture's label is found as the label holding a pixmap, whatever object name the
            // box gives it.
            for (const QLabel* label : box->findChildren<QLabel*>()) {
                if (!label->pixmap().isNull())
                    shown = label->pixmap().size();
            }
            // With returnChoosesFirst false, Return must leave the box open. Escape then closes it
            // with escapeButton 1, which ask is expected to return.
            QTest::keyClick(box, Qt::Key_Return);
            stayedAfterReturn = box->isVisible();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        dialogs::Alert alert{QStringLiteral("Asıl fotoğraf alınamadı"),
                             QString(),
                             {QStringLiteral("Bir"), QStringLiteral("İki"), QStringLiteral("Üç")}};
        alert.returnChoosesFirst = false;
        alert.escapeButton = 1;
        alert.picture = picture;
        QCOMPARE(dialogs::ask(alert), 1);
        QVERIFY(stayedAfterReturn);
        QCOMPARE(shown, QSize(220, 100)); // scaled down proportionally into 220 × 140
    }
    // Escape and the close button choose the cancel button and Return the default one; a
    // destructive button answers neither, also when the caller names no cancel button.
    void keysNeverChooseADestructiveButton_data() {
        // The columns hold the buttons, the cancel and destructive indexes the caller sets, the
        // key pressed, and the expected answer.
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("cancel");
        QTest::addColumn<int>("destructive");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("answer"); // -1: the alert stays open
        // escape is the answer expected for Escape and also for Close, and ret the answer for
        // Return. In cancel, -1 means no cancel button is named.
        struct Shape {
            const char* name;
            QStringList buttons;
            int cancel, destructive;
            int escape, ret;
        };
        // In no-cancel-named, Escape finds no button it may take and the alert stays open, while
        // Return still takes button 0. In destructive-first, Return would land on the destructive
        // first button and does nothing, and Escape takes button 1 though no cancel button is
        // named.
        const QList<Shape> shapes = {
            {"saved-works",
             {QStringLiteral("Çalışmayı aç"), QStringLiteral("Kapat"), QStringLiteral("Sil…")},
             1,
             2,
             1,
             0},
            {"deletion", {QStringLiteral("Vazgeç"), QStringLiteral("Sil")}, 0, 1, 0, 0},
            {"browser-link",
             {QStringLiteral("Bağlantıyı kaydet"), QStringLiteral("Kapat"),
              QStringLiteral("Bağlantıyı kaldır")},
             1,
             2,
             1,
             0},
            {"no-cancel-named", {QStringLiteral("Tamam"), QStringLiteral("Sil")}, -1, 1, -1, 0},
            {"destructive-first", {QStringLiteral("Sil"), QStringLiteral("Vazgeç")}, -1, 0, 1, -1},
        };
        for (const Shape& shape : shapes) {
            for (const char* press : {"Escape", "Close", "Return"}) {
                // Close shares Escape's answer, so the window's close button acts exactly as
                // Escape.
                const int answer = QByteArray(press) == "Return" ? shape.ret : shape.escape;
                QTest::addRow("%s-%s", shape.name, press)
                    << shape.buttons << shape.cancel << shape.destructive << QString::fromLatin1(press)
                    << answer;
            }
        }
    }
    void keysNeverChooseADestructiveButton() {
        QFETCH(QStringList, buttons);
        QFETCH(int, cancel);
        QFETCH(int, destructive);
        QFETCH(QString, press);
        QFETCH(int, answer);
        dialogs::Alert alert{QStringLiteral("Bu işi silmek istediğine emin misin?"), QString(), buttons,
                             dialogs::Style::Warning};
        alert.escapeButton = cancel;
        alert.destructiveButton = destructive;
        // The choice functions are checked without a box first, so a wrong rule can be told apart
        // from a box that fails to act on a right one.
        QCOMPARE(press == QLatin1String("Return") ? dialogs::returnChoice(alert)
                                                  : dialogs::escapeChoice(alert),
                 answer);
        bool stayed = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            if (press == QLatin1String("Close"))
                box->close();
            else
                QTest::keyClick(box, press == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return);
            // If the key or close left the box open, hiding it ends the modal loop, and ask must
            // then report -1, the row's answer.
            stayed = box->isVisible();
            if (stayed)
                box->hide(); // ends the alert without a button
        });
        QCOMPARE(dialogs::ask(alert), answer);
        QCOMPARE(stayed, answer < 0);
    }
    // An existing bundle is one file in the save panel: choosing it by name or by opening it asks
    // the replace question, and only a yes chooses it.
    void savePanelReplacesABundleAsOneFile_data() {
        QTest::addColumn<QString>("typed"); // empty: the bundle folder is opened
        QTest::addColumn<bool>("replace");
        QTest::newRow("typed") << QStringLiteral("Eski.vellumo") << true;
        // Without an extension, or with it in capitals, the typed name is expected to reach the
        // existing bundle all the same.
        QTest::newRow("typed without extension") << QStringLiteral("Eski") << true;
        QTest::newRow("extension in capitals") << QStringLiteral("Eski.VELLUMO") << true;
        QTest::newRow("opened") << QString() << true;
        QTest::newRow("declined") << QStringLiteral("Eski.vellumo") << false;
    }
    void savePanelReplacesABundleAsOneFile() {
        QFETCH(QString, typed);
        QFETCH(bool, replace);
        QTemporaryDir folder;
        const QString bundle = folder.filePath(QStringLiteral("Eski.vellumo"));
        // The bundle is a real folder with a subfolder, so only the panel's handling of the
        // extension makes it count as one file.
        QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Assets")));
        QString question;
        QPointer<QFileDialog> panel;
        QElapsedTimer waited;
        waited.start();
        // The replace question opens from inside the panel at an unknown moment, so a 20 ms poll
        // watches for it. The poll answers the box when one is active. It rejects the panel once
        // the question was answered, or after five seconds without one, so the run always ends.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                question = box->text();
                // Yes or No is pressed by standard button, so the buttons' titles don't matter.
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            } else if (panel && (!question.isEmpty() || waited.elapsed() > 5000)) {
                panel->reject(); // declined, or no question came
            }
        });
        QTimer::singleShot(0, this, [&] {
            panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(panel);
            panel->setDirectory(folder.path());
            poll.start(20);
            if (typed.isEmpty()) {
                // Opened from the list, as a double click does.
                auto* view = panel->findChild<QListView*>(QStringLiteral("listView"));
                auto* files = panel->findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model"));
                QVERIFY(view && files && view->model() == files);
                // activated is emitted with the bundle's index, as a double click would; the check
                // above makes sure that index belongs to the view's own model.
                emit view->activated(files->index(bundle));
            } else {
                panel->selectFile(typed);
                static_cast<QDialog*>(panel.data())->accept();
            }
        });
        const QStringList chosen = panels::run({true, QStringLiteral("Çalışmayı dosyaya kaydet"),
                                                QStringLiteral("Yeni.vellumo"), QStringLiteral("vellumo")});
        // The question must name the bundle, so a bundle entered as an ordinary folder, which asks
        // nothing, fails here.
        QVERIFY2(question.contains(QStringLiteral("Eski.vellumo")), qPrintable(question));
        QCOMPARE(chosen, replace ? QStringList{bundle} : QStringList());
        // The bundle is still on disk: the panel only chose it and removed nothing.
        QVERIFY(QFileInfo(bundle).isDir());
    }
    // A panel off the screen watches nothing, so files coming and going where it was cost the
    // window nothing; shown again, it lists that folder as it is then, and watches it meanwhile.
    void hiddenPanelWatchesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("photo panel") << QStringLiteral("photos");
        QTest::newRow("opening a project") << QStringLiteral("open");
        QTest::newRow("saving to a file") << QStringLiteral("save");
    }
    void hiddenPanelWatchesNothing() {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        const bool photos = kind == QLatin1String("photos");
        // Photo panels get .png files and project panels .vellumo folders, so each kind has
        // entries it will list.
        const auto make = [&](const QString& name) {
            if (photos)
                QVERIFY(QFile(folder.filePath(name + QStringLiteral(".png"))).open(QIODevice::WriteOnly));
            else
                QVERIFY(QDir().mkpath(folder.filePath(name + QStringLiteral(".vellumo"))));
        };
        const auto remove = [&](const QString& name) {
            const QString path =
                folder.filePath(name + (photos ? QStringLiteral(".png") : QStringLiteral(".vellumo")));
            QVERIFY(photos ? QFile::remove(path) : QDir().rmdir(path));
        };
        make(QStringLiteral("Eski"));
        make(QStringLiteral("Giden"));
        // Saving types a new name; the other two kinds type an entry that exists, so accepting it
        // succeeds.
        const QString typed = kind == QLatin1String("save") ? QStringLiteral("Yeni")
                              : photos                      ? QStringLiteral("Eski.png")
                                                            : QStringLiteral("Eski.vellumo");
        bool watchedWhileShown = false;
        const QStringList chosen = runPanel(kind, folder.path(), [&](QFileDialog* panel) {
            panel->setDirectory(folder.path());
            // The panel's file model fills asynchronously, so the test waits for both entries
            // before checking the watch.
            QTRY_VERIFY(listedNames(panel).size() >= 2);
            // pid 0 means this process; while the panel shows the folder, an inotify watch on it
            // is expected.
            watchedWhileShown = watchesForChanges(0, folder.path());
            typeAndReturn(panel, typed);
        });
        QCOMPARE(chosen.size(), 1);
        QVERIFY(watchedWhileShown);
        // Checked after the run has returned, when the panel is no longer on the screen.
        QVERIFY2(!watchesForChanges(0, folder.path()), "the hidden panel still watches its folder");

        // The folder changes while no panel is shown; the next run must list Gelen and not Giden
        // although nothing watched it in between.
        make(QStringLiteral("Gelen"));
        remove(QStringLiteral("Giden"));
        QStringList listed;
        runPanel(kind, folder.path(), [&](QFileDialog* panel) {
            // Project panels open where their memory points, so they are moved to the folder; the
            // photo panel already gets it through runPanel.
            if (!photos)
                panel->setDirectory(folder.path());
            QTRY_VERIFY(listedNames(panel).join(u' ').contains(QStringLiteral("Gelen")));
            QTRY_VERIFY(!listedNames(panel).join(u' ').contains(QStringLiteral("Giden")));
            listed = listedNames(panel);
            watchedWhileShown = watchesForChanges(0, folder.path());
            panel->reject();
        });
        // Two entries, Eski and Gelen; a stale Giden entry would make three.
        QCOMPARE(listed.size(), 2);
        QVERIFY(watchedWhileShown);
        QVERIFY(!watchesForChanges(0, folder.path()));
    }

    // A folder typed into the open project panel's name field, as a path or as a name in the
    // folder shown, is opened, by Return or by the panel's button; a bundle typed is chosen.
    void openPanelOpensATypedFolder_data() {
        QTest::addColumn<QString>("typed"); // "path", "name" or "bundle"
        QTest::addColumn<bool>("button");
        QTest::newRow("path, Return") << QStringLiteral("path") << false;
        QTest::newRow("path, button") << QStringLiteral("path") << true;
        QTest::newRow("name, Return") << QStringLiteral("name") << false;
        QTest::newRow("name, button") << QStringLiteral("name") << true;
        QTest::newRow("bundle path, Return") << QStringLiteral("bundle") << false;
    }
    void openPanelOpensATypedFolder() {
        QFETCH(QString, typed);
        QFETCH(bool, button);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Klasör"));
        const QString bundle = folder + QStringLiteral("/Proje.vellumo");
        QVERIFY(QDir().mkpath(bundle));
        QString shown;
        QString left;
        // Passed no folder, the panel opens by its memory, and setDirectory then moves it to the
        // root.
        const QStringList chosen = runPanel(QStringLiteral("open"), QString(), [&](QFileDialog* panel) {
            panel->setDirectory(root.path());
            QTRY_VERIFY(!listedNames(panel).isEmpty());
            // The name row is resolved against the folder shown, the path row is absolute, and the
            // bundle row is the full path of the project inside it.
            nameField(panel)->setText(typed == QLatin1String("name")     ? QStringLiteral("Klasör")
                                      : typed == QLatin1String("bundle") ? bundle
                                                                         : folder);
            if (button) {
                // The accept button is found by its role in the panel's button box.
                auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                QVERIFY(buttons);
                for (QAbstractButton* each : buttons->buttons())
                    if (buttons->buttonRole(each) == QDialogButtonBox::AcceptRole)
                        each->click();
            } else {
                QTest::keyClick(nameField(panel), Qt::Key_Return);
            }
            if (!panel->isVisible())
                return; // the bundle was chosen
            // For a typed folder the panel must now show that folder with the name field cleared.
            // Typing the project's name there then chooses the same path the bundle row expects.
            shown = panel->directory().absolutePath();
            left = nameField(panel)->text();
            typeAndReturn(panel, QStringLiteral("Proje.vellumo"));
            if (panel->isVisible())
                panel->reject();
        });
        // The bundle row closes the panel at once, so shown and left stay empty and are not
        // compared.
        if (typed != QLatin1String("bundle")) {
            QCOMPARE(shown, QDir(folder).absolutePath());
            QCOMPARE(left, QString());
        }
        QCOMPARE(chosen, QStringList{QDir(bundle).absolutePath()});
    }

    // Each project panel opens in the folder of the project last opened or saved through either,
    // also when a full path was typed into a panel showing another folder.
    void projectPanelOpensWhereTheLastProjectWent_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::newRow("saved, then opening") << QStringLiteral("save") << QStringLiteral("open");
        QTest::newRow("saved, then saving") << QStringLiteral("save") << QStringLiteral("save");
        QTest::newRow("opened, then saving") << QStringLiteral("open") << QStringLiteral("save");
    }
    void projectPanelOpensWhereTheLastProjectWent() {
        QFETCH(QString, first);
        QFETCH(QString, then);
        // Two folders, so the panel shows one while the typed full path points into the other; the
        // next panel must follow the path and not the folder shown.
        QTemporaryDir shownFolder, savedFolder;
        const QString bundle = savedFolder.filePath(QStringLiteral("Eski.vellumo"));
        QVERIFY(QDir().mkpath(bundle));
        const QString typed =
            first == QLatin1String("save") ? savedFolder.filePath(QStringLiteral("Yeni.vellumo")) : bundle;
        const QStringList chosen = runPanel(first, QString(), [&](QFileDialog* panel) {
            panel->setDirectory(shownFolder.path());
            typeAndReturn(panel, typed);
        });
        QCOMPARE(chosen, QStringList{typed});
        QString opened;
        // Passed no folder, the second panel opens by remembered location alone, which is read as
        // soon as it is shown.
        runPanel(then, QString(), [&](QFileDialog* panel) {
            opened = panel->directory().absolutePath();
            panel->reject();
        });
        QCOMPARE(opened, QDir(savedFolder.path()).absolutePath());
    }
    // An alert is a dialog of the window it concerns, centred on it, without the buttons of a
    // window of its own, and wide enough for its explanation to read in long lines.
    void alertBelongsToItsWindow() {
        QWidget window;
        window.setGeometry(100, 80, 900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // other is made the active window, so the alert cannot simply take the active window and
        // must follow the one passed to it.
        QWidget other; // another window is the active one
        other.setGeometry(0, 0, 200, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QApplication::setActiveWindow(&other);
        QWidget* parent = nullptr;
        QWindow* transientFor = nullptr;
        Qt::WindowFlags flags;
        QPoint centre;
        int lines = 0;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            parent = box->parentWidget();
            transientFor = box->windowHandle()->transientParent();
            flags = box->windowFlags();
            centre = box->geometry().center();
            auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            QVERIFY(text);
            // Lines are estimated as label height over line spacing; one or two lines means the
            // box is wide enough for long lines.
            lines = text->height() / text->fontMetrics().lineSpacing();
            QTest::keyClick(box, Qt::Key_Return);
        });
        dialogs::alert(QStringLiteral("Önceki çalışmalar bulundu"),
                       QStringLiteral("1 çalışma, son otomatik kayıtlarıyla geri yüklenebilir. Daha sonra "
                                      "derseniz kurtarma dosyaları korunur."),
                       dialogs::Style::Informational, &window);
        QCOMPARE(parent, &window);
        QCOMPARE(transientFor, window.windowHandle());
        QVERIFY(flags.testFlag(Qt::Dialog) && flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) &&
                !flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Up to 4 pixels of rounding are allowed between the box's centre and the window's.
        QVERIFY2((centre - window.geometry().center()).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
        QVERIFY2(lines >= 1 && lines <= 2, qPrintable(QString::number(lines)));

        // The next alert, shown before the desktop has made any window active again.
        QApplication::setActiveWindow(nullptr);
        // Passed no window while none is active, the alert is expected to take the window of the
        // previous alert, not other and not no parent at all.
        parent = nullptr;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            parent = box->parentWidget();
            QTest::keyClick(box, Qt::Key_Return);
        });
        dialogs::alert(QStringLiteral("Bu çalışma açık"),
                       QStringLiteral("Silmek için önce çalışma penceresini kapat."));
        QCOMPARE(parent, &window);
    }
};

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
