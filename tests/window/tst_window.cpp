/*
 * Tests the main work window, first through the pure screen-fit functions and then on a WorkWindow
 * built in Turkish. The functions covered are windowSizes, fitFrame, largestFrame and
 * cascadeFrame, checked against a 1440 × 900 area with an 8-pixel inset. init builds a fresh
 * WorkWindow before every test and cleanup destroys it, so choices, undo entries and focus never
 * carry over from one test to the next. The window tests check size and placement, a light palette
 * on a dark desktop, the icon, the initial controls, tab order, card widths, which buttons count
 * as edit commands, accessibility names and the status line. They also check that only user
 * actions reach the work and its undo stack, and that focus stays on the page and is drawn at
 * every stop.
 */
#include "testsupport.h"
#include "workwindow.h"
#include "editor/pagecanvas.h"
#include "look/buttons.h"
#include "window/screenfit.h"
#include "look/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

namespace {

// Collects every item text of a combo box in order, so whole lists can be compared at once.
QStringList items(const QComboBox* popUp) {
    QStringList texts;
    for (int i = 0; i < popUp->count(); ++i)
        texts.append(popUp->itemText(i));
    return texts;
}

// Sorted, so the comparison ignores the order in which buttons were found.
QStringList texts(const QList<QAbstractButton*>& buttons) {
    QStringList result;
    for (const QAbstractButton* button : buttons)
        result.append(button->text());
    result.sort();
    return result;
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

    HermeticStorage storage;
    // Rebuilt for every test; everyFocusStopShowsTheKeyboard replaces it with a prepared window.
    std::unique_ptr<WorkWindow> work;

private slots:
    void initTestCase() {
        // Turkish, so every expected text below is the untranslated one.
        qputenv("VELLUMO_LANG", "tr");
    }

    void init() {
        work = std::make_unique<WorkWindow>();
    }

    void cleanup() { work.reset(); }

    void sizesFollowTheScreen_data() {
        QTest::addColumn<std::optional<QRect>>("area");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QSize>("minimum");
        // The content is 1320 × 800 and the minimum is 1100 × 600 when the area has room for both.
        QTest::newRow("1440x900") << std::optional(QRect(0, 0, 1440, 900)) << QSize(1320, 800)
                                  << QSize(1100, 600);
        // 1280 − 24 = 1256 and 800 − 48 = 752; the area's 25-pixel offset does not change the
        // sizes.
        QTest::newRow("1280x800") << std::optional(QRect(0, 25, 1280, 800)) << QSize(1256, 752)
                                  << QSize(1100, 600);
        // Here 1024 − 24 = 1000 and 700 − 48 = 652; the minimum width also drops to 1000, so the
        // minimum never exceeds the content.
        QTest::newRow("1024x700") << std::optional(QRect(0, 0, 1024, 700)) << QSize(1000, 652)
                                  << QSize(1000, 600);
        // Without a screen, a fixed 1296 × 800 fallback is used.
        QTest::newRow("no screen") << std::optional<QRect>() << QSize(1296, 800) << QSize(1100, 600);
    }
    void sizesFollowTheScreen() {
        QFETCH(std::optional<QRect>, area);
        QFETCH(QSize, content);
        QFETCH(QSize, minimum);
        const WindowSizes sizes = windowSizes(area);
        QCOMPARE(sizes.content, content);
        QCOMPARE(sizes.minimum, minimum);
    }

    void frameStaysOnScreen_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("fitted");
        // Available area (0, 24, 1440, 876): inside the 8-point inset it runs from (8, 32) to (1432, 892).
        QTest::newRow("larger than the area") << QRect(0, 0, 1600, 1000) << QRect(8, 32, 1424, 860);
        // 300 + 1320 = 1620 passes 1432, so x moves back to 1432 − 1320 = 112 while y stays.
        QTest::newRow("over the right edge") << QRect(300, 50, 1320, 800) << QRect(112, 50, 1320, 800);
        QTest::newRow("over the top edge") << QRect(40, 0, 1000, 600) << QRect(40, 32, 1000, 600);
        // 500 + 600 = 1100 passes 892, so y becomes 892 − 600 = 292.
        QTest::newRow("over the bottom edge") << QRect(40, 500, 1000, 600) << QRect(40, 292, 1000, 600);
        QTest::newRow("inside") << QRect(60, 50, 1000, 600) << QRect(60, 50, 1000, 600);
        QTest::newRow("touching the inset") << QRect(8, 32, 1424, 860) << QRect(8, 32, 1424, 860);
    }
    void frameStaysOnScreen() {
        QFETCH(QRect, frame);
        QFETCH(QRect, fitted);
        const QRect available(0, 24, 1440, 876);
        QCOMPARE(fitFrame(frame, available), fitted);
        // The largest frame is the area less 8 on each side: 1440 − 16 by 876 − 16.
        QCOMPARE(largestFrame(available), QSize(1424, 860));
    }

    void cascadeStaysOnScreen_data() {
        QTest::addColumn<QRect>("previous");
        QTest::addColumn<QPoint>("next");
        // The same area; frames of 1320 × 800 stepping 22.
        QTest::newRow("room both ways") << QRect(60, 50, 1320, 800) << QPoint(82, 72);
        // 80 + 22 = 102, and 102 + 800 passes 892, so y restarts at the inset top, 32, while x
        // still steps to 104.
        QTest::newRow("no room below") << QRect(82, 80, 1320, 800) << QPoint(104, 32);
        // 100 + 22 = 122, and 122 + 1320 passes 1432, so x restarts at 8 while y steps to 62.
        QTest::newRow("no room to the right") << QRect(100, 40, 1320, 800) << QPoint(8, 62);
        QTest::newRow("no room either way") << QRect(112, 92, 1320, 800) << QPoint(8, 32);
        // A previous frame off the area restarts the cascade at the inset's top-left corner.
        QTest::newRow("moved off the area") << QRect(-300, -10, 1320, 800) << QPoint(8, 32);
    }
    void cascadeStaysOnScreen() {
        QFETCH(QRect, previous);
        QFETCH(QPoint, next);
        const QRect available(0, 24, 1440, 876);
        QCOMPARE(cascadeFrame(previous, QSize(1320, 800), 22, available), next);
    }

    void builtWindowFitsItsScreen() {
        QMainWindow& window = *work->window;
        const QRect available = window.screen()->availableGeometry();
        QCOMPARE(available.size(), QSize(1440, 900)); // the screen the test runs on
        QCOMPARE(window.size(), QSize(1320, 800));
        // Centred: (1440 − 1320) / 2 = 60 and (900 − 800) / 2 = 50.
        QCOMPARE(window.pos(), QPoint(60, 50)); // centred
        const WindowSizes sizes = windowSizes(available);
        // The size rule's minimum, unless the rows need more room than that.
        QCOMPARE(window.minimumSize(), sizes.minimum.expandedTo(window.minimumSizeHint()));
        const QSize decorations = window.frameGeometry().size() - window.geometry().size();
        // Decorations are taken off so that the whole frame, not just the client area, fits the
        // largest frame.
        QCOMPARE(window.maximumSize(), largestFrame(available) - decorations);
        QVERIFY(available.adjusted(8, 8, -8, -8).contains(window.frameGeometry()));
        QVERIFY(!window.isVisible()); // shown by the opening step, not by construction

        // Pushes the window 100 pixels past every edge; fitVisibleScreen must then place the frame
        // as fitFrame does for that rectangle.
        window.setGeometry(available.adjusted(-100, -100, 100, 100));
        work->window->fitVisibleScreen();
        QCOMPARE(window.frameGeometry(), fitFrame(available.adjusted(-100, -100, 100, 100), available));
    }

    void lightLookWhateverTheDesktop() {
        const QPalette before = QApplication::palette();
        // A dark desktop palette is set only while the window is built and is restored straight
        // after, so the window must set its own colours during construction.
        QPalette dark(QColor(40, 40, 40), QColor(20, 20, 20));
        dark.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(dark);
        WorkWindow darkWork;
        QApplication::setPalette(before);

        QMainWindow& window = *darkWork.window;
        window.resize(1100, 700);
        const QImage shot = window.grab().toImage();
        // (5, 5) lies in the window's background, clear of any card.
        QCOMPARE(shot.pixelColor(5, 5), Theme::background);
        QCOMPARE(window.palette().color(QPalette::WindowText), Theme::ink);
        QCOMPARE(darkWork.controls().paper->palette().color(QPalette::ButtonText), Theme::ink);
    }

    void brandMarkIsTheWindowIcon() {
        // At 48 pixels the mark is checked at four points: the rim near the top centre, inside the
        // first tile, the gap between two tiles, and the transparent rounded corner.
        const QImage icon = work->window->windowIcon().pixmap(48, 48).toImage();
        QCOMPARE(icon.size(), QSize(48, 48));
        QCOMPARE(icon.pixelColor(24, 4), Theme::accent);      // the rounded square
        QCOMPARE(icon.pixelColor(17, 17), QColor(Qt::white)); // inside the first tile
        QCOMPARE(icon.pixelColor(24, 17), Theme::accent);     // between two tiles
        QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);           // outside the rounded corner
    }

    void settingsControlsAfterBuilding() {
        QCOMPARE(items(work->controls().paper), QStringList({"A4", "A3", "A5"}));
        QCOMPARE(work->controls().paper->currentText(), QStringLiteral("A4"));
        // The count box holds 36 entries, the last reading "36", and starts on 4.
        QCOMPARE(work->controls().count->count(), 36);
        QCOMPARE(work->controls().count->itemText(35), QStringLiteral("36"));
        QCOMPARE(work->controls().count->currentText(), QStringLiteral("4"));
        QCOMPARE(items(work->controls().fit),
                 QStringList({QStringLiteral("Oranı koru"), QStringLiteral("Serbest boyut")}));
        QCOMPARE(work->controls().fit->currentIndex(), 0);
        // Margins and gaps start on 8 and 3, values taken from these lists.
        QCOMPARE(items(work->controls().margin), QStringList({"0", "3", "5", "8", "10", "15", "20", "25", "30"}));
        QCOMPARE(work->controls().margin->currentText(), QStringLiteral("8"));
        QCOMPARE(items(work->controls().gap), QStringList({"0", "1", "2", "3", "5", "8", "10", "15", "20"}));
        QCOMPARE(work->controls().gap->currentText(), QStringLiteral("3"));
        QVERIFY(!work->controls().landscape->isChecked());
    }

    void firstSynchronisationShowsTheEmptyWork() {
        // -1 means no photo is selected, which matches the empty table selection.
        QCOMPARE(work->work->selectedPhoto, -1);
        QVERIFY(work->controls().table->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(work->controls().pageLabel->text(), QStringLiteral("1 / 1"));
        QCOMPARE(work->controls().galleryCount->text(), QStringLiteral("0"));
        QCOMPARE(work->controls().sheetInfo->text(), QStringLiteral("A4 · Dikey"));
        QCOMPARE(work->controls().selectedName->text(), QStringLiteral("Bir fotoğraf ekle veya seç"));
        // With nothing selected, the zoom and size controls are disabled.
        QCOMPARE(work->controls().zoomValue->text(), QStringLiteral("%100"));
        QVERIFY(!work->controls().zoomSlider->isEnabled());
        QVERIFY(!work->controls().widthField->isEnabled());
    }

    void windowKeepsItsParts() {
        QCOMPARE(work->controls().printAction->text(), QStringLiteral("Yazdır / PDF  →"));
        // The print action is the primary ActionButton, with a fixed width of 160.
        QVERIFY(static_cast<ActionButton*>(work->controls().printAction)->primary());
        QCOMPARE(work->controls().printAction->width(), 160);
        QVERIFY(work->controls().inspectorPane);
        QVERIFY(work->controls().inspectorPane->isAncestorOf(work->controls().toolTabs));
        QCOMPARE(work->controls().automaticLayoutButton->text(), QStringLiteral("Otomatik · Tamamı görünsün"));
        QList<qint64> counts;
        // Twelve layout buttons, each 52 × 54, offer the page counts in the order checked below.
        for (const LayoutButton* button : std::as_const(work->controls().layoutButtons)) {
            counts.append(button->count());
            QCOMPARE(button->size(), QSize(52, 54));
        }
        QCOMPARE(counts, QList<qint64>({1, 2, 4, 5, 6, 8, 9, 12, 16, 20, 24, 36}));
        QCOMPARE(work->controls().preview->parentWidget() != nullptr, true);
        QCOMPARE(work->controls().preview->window(), work->window.get());
        // The remove button exists exactly once and is found by its object name, and its text is
        // read through the text property.
        QCOMPARE(work->window->findChildren<QWidget*>(QStringLiteral("library-remove")).size(), 1);
        QCOMPARE(
            work->window->findChild<QWidget*>(QStringLiteral("library-remove"))->property("text").toString(),
            QStringLiteral("Seçili fotoğrafı kaldır"));
        // The copies field only carries a number; it has no place in the window.
        QVERIFY(!work->window->isAncestorOf(work->controls().copiesField));
        QCOMPARE(work->controls().copiesField->width(), 48);
    }

    void toolTabsInOrder() {
        const QTabWidget* tabs = work->controls().toolTabs;
        QCOMPARE(tabs->count(), 4);
        const QStringList titles = {QStringLiteral("Baskı"), QStringLiteral("Düzen"), QStringLiteral("Ölçü"),
                                    QStringLiteral("Fotoğraf")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tabs->tabText(i), titles[i]);
            // Each tab keeps its Turkish title as tab data too, alongside the shown text.
            QCOMPARE(tabs->tabBar()->tabData(i).toString(), titles[i]);
        }
        // A fixed tab height of 410, with each control checked under its tab page.
        QCOMPARE(tabs->height(), 410);
        QVERIFY(tabs->widget(0)->isAncestorOf(work->controls().cutMarksBox));
        QVERIFY(tabs->widget(0)->isAncestorOf(work->controls().commonFit));
        QVERIFY(tabs->widget(1)->isAncestorOf(work->controls().count));
        QVERIFY(tabs->widget(1)->isAncestorOf(work->controls().margin));
        QVERIFY(tabs->widget(3)->isAncestorOf(work->controls().zoomSlider));
        QVERIFY(tabs->widget(3)->isAncestorOf(work->controls().heightField));
    }

    // Fixed card widths, and nothing squeezed below its minimum, also at the smallest window.
    void cardsAtSize_data() {
        QTest::addColumn<bool>("smallest");
        QTest::newRow("default size") << false;
        QTest::newRow("minimum size") << true;
    }
    void cardsAtSize() {
        QFETCH(bool, smallest);
        QMainWindow& window = *work->window;
        window.show();
        if (smallest)
            window.resize(window.minimumSize());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // QTRY because the window system applies the resize asynchronously.
        QTRY_COMPARE(window.size(), smallest ? window.minimumSize() : QSize(1320, 800));
        const QWidget* library = window.findChild<QScrollArea*>(QStringLiteral("library-scroll"))->parentWidget();
        // The library card and the inspector card keep fixed widths of 252 and 262 at both sizes.
        QCOMPARE(library->width(), 252);
        QCOMPARE(work->controls().inspectorPane->parentWidget()->width(), 262);
        // The table and preview must not be squeezed below 120 and 190 pixels high.
        QVERIFY(work->controls().table->height() >= 120);
        QVERIFY(work->controls().preview->height() >= 190);
        // The preview card takes what the other two leave.
        QCOMPARE(work->controls().preview->width(), window.width() - 22 * 2 - 252 - 262 - 16 * 2 - 16 * 2);
        // The inspector scrolls only vertically, so its content must fit the card's width.
        QVERIFY(work->controls().inspectorPane->widget()->width() <= work->controls().inspectorPane->viewport()->width());
        // The library's rows do not overlap.
        const QWidget* order = window.findChild<QWidget*>(QStringLiteral("library-remove"))->parentWidget();
        // The table must end above the container of the remove row.
        QVERIFY(work->controls().table->geometry().bottom() < order->geometry().top());
    }

    void editButtonsAreTheEditingCommands() {
        const QStringList expected = {QStringLiteral("Yazdır / PDF  →"),
                                      QStringLiteral("Geri al"),
                                      QStringLiteral("Yinele"),
                                      QStringLiteral("＋ Fotoğraf seç"),
                                      QStringLiteral("Fotoğraf ekle"),
                                      QStringLiteral("Fotoğraf yapıştır · Ctrl+V"),
                                      QStringLiteral("WhatsApp kısayol izni…"),
                                      QStringLiteral("↑"),
                                      QStringLiteral("↓"),
                                      QStringLiteral("Seçili fotoğrafı kaldır"),
                                      QStringLiteral("−"),
                                      QStringLiteral("＋"),
                                      QStringLiteral("↻ 90°"),
                                      QStringLiteral("Sıfırla"),
                                      QStringLiteral("Otomatik yerleştir"),
                                      QStringLiteral("Otomatik · Tamamı görünsün"),
                                      QStringLiteral("Yeni"),
                                      QStringLiteral("Kayıtlı işler"),
                                      QStringLiteral("Kaydet"),
                                      QStringLiteral("Taslağı sil…")};
        // Each ready-template button must appear exactly once among the edit buttons; what remains
        // after removing them must match the expected list.
        QList<QAbstractButton*> edits = work->controls().editButtons;
        for (ActionButton* ready : std::as_const(work->controls().readyButtons))
            QVERIFY2(edits.removeAll(ready) == 1, qPrintable(ready->text()));
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(texts(edits), sorted);

        // Everything else that can be pressed stays usable while the work is busy.
        const QList<QAbstractButton*> all = work->window->findChildren<QAbstractButton*>();
        QStringList others;
        for (QAbstractButton* button : all) {
            if (!work->controls().editButtons.contains(button) && !qobject_cast<LayoutButton*>(button) &&
                !qobject_cast<QCheckBox*>(button) && qobject_cast<ActionButton*>(button))
                others.append(button->text());
        }
        others.sort();
        QCOMPARE(others, QStringList({QStringLiteral("Chrome bağlantısı"), QStringLiteral("‹"),
                                      QStringLiteral("›")}));
    }

    // A settings program that is missing or does not start is named in the status line.
    void accessibilitySettingsThatDoNotOpenSaySo_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("status");
        QTest::newRow("none known") << false
                                    << QStringLiteral(
                                           "Erişilebilirlik ayarları açılamadı: bu masaüstü için bilinen bir "
                                           "ayar programı bulunamadı.");
        QTest::newRow("does not start")
            << true
            << QStringLiteral("Erişilebilirlik ayarları açılamadı: gnome-control-center başlatılamadı.");
    }
    void accessibilitySettingsThatDoNotOpenSaySo() {
        QFETCH(bool, installed);
        QFETCH(QString, status);
        QTemporaryDir programs;
        // The installed row writes a script whose interpreter does not exist, so the program is
        // found but cannot start.
        if (installed) {
            const QString program = programs.filePath(QStringLiteral("gnome-control-center"));
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/nonexistent/interpreter\n");
            script.close();
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
        // PATH holds only the temporary folder, so no other settings program can be found, and the
        // GNOME desktop selects gnome-control-center; the guard restores both variables.
        qputenv("PATH", QFile::encodeName(programs.path()));
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            qputenv("XDG_CURRENT_DESKTOP", desktop);
        });
        QAbstractButton* access = nullptr;
        // Finds the button by its text; if several match, the last one found is used.
        for (QAbstractButton* button : work->window->findChildren<QAbstractButton*>()) {
            if (button->text() == QStringLiteral("WhatsApp kısayol izni…"))
                access = button;
        }
        QVERIFY(access);
        access->click();
        // The work's status is set during the click, while the status label follows later, hence
        // QTRY for the label.
        QCOMPARE(work->work->status(), status);
        QTRY_COMPARE(work->controls().status->text(), status);
    }

    void accessibleNames() {
        const QList<std::pair<QWidget*, QString>> expected = {
            {work->controls().paper, QStringLiteral("Kâğıt boyutu")},
            {work->controls().count, QStringLiteral("Sayfadaki fotoğraf sayısı")},
            {work->controls().fit, QStringLiteral("Fotoğraf yerleştirme")},
            {work->controls().zoomSlider, QStringLiteral("Seçili fotoğrafın baskı boyutu, yüzde")},
            {work->controls().widthField, QStringLiteral("Fotoğraf eni, milimetre")},
            {work->controls().heightField, QStringLiteral("Fotoğraf boyu, milimetre")},
            {work->controls().copiesField, QStringLiteral("Seçili fotoğrafın toplam baskı adedi")},
            {work->controls().printAction, QStringLiteral("Yazdır / PDF  →")},
            {work->controls().layoutButtons.at(2), QStringLiteral("4’li düzen")}};
        // Each control's accessible name is compared with its expected Turkish name.
        for (const auto& [widget, name] : expected)
            QCOMPARE(widget->accessibleName(), name);
    }

    // The settings controls reach the work only when the user acts on them.
    void settingsControlsAct_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("paper") << "paper" << QStringLiteral("A3 · Dikey");
        QTest::newRow("landscape") << "landscape" << QStringLiteral("A4 · Yatay");
    }
    void settingsControlsAct() {
        QFETCH(QString, control);
        QFETCH(QString, sheet);
        if (control == QLatin1String("paper")) {
            // A programmatic index change emits no activated signal, so the sheet stays unchanged
            // until activated is emitted as a user choice would.
            work->controls().paper->setCurrentIndex(1);
            QCOMPARE(work->controls().sheetInfo->text(), QStringLiteral("A4 · Dikey")); // not a user choice yet
            emit work->controls().paper->activated(1);
        } else {
            work->controls().landscape->click();
        }
        QCOMPARE(work->controls().sheetInfo->text(), sheet);
        // Each user choice leaves exactly one undo entry.
        QCOMPARE(work->work->undoStack()->count(), 1);
    }

    // A drag of the zoom slider is one step however many values it passes; keys stay one each.
    void zoomSliderDragIsOneStep() {
        // A single 4000 × 3000 photo is selected with automatic layout off, and refresh brings the
        // controls up to date with it.
        Photo photo;
        photo.title = QStringLiteral("a.jpg");
        photo.width = 4000;
        photo.height = 3000;
        work->work->automaticLayout = false;
        work->work->photos = {photo};
        work->work->selectedPhoto = 0;
        work->work->refresh();
        QSlider* slider = work->controls().zoomSlider;
        QUndoStack* undo = work->work->undoStack();

        // While the slider is held down, 50 positions from 101 to 150 are passed; releasing it
        // must leave a single undo entry and a zoom of 150 %, that is 1.5.
        slider->setSliderDown(true);
        for (int percent = 101; percent <= 150; ++percent)
            slider->setSliderPosition(percent);
        slider->setSliderDown(false);
        QCOMPARE(undo->count(), 1);
        QCOMPARE(undo->undoText(), QStringLiteral("Boyutlandırma"));
        QCOMPARE(work->work->photos[0].zoom, 1.5);

        // Each key press is its own step, so one drag plus two keys makes three entries, and three
        // undos go back to 1.0.
        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_PageUp);
        QCOMPARE(undo->count(), 3);
        undo->undo();
        undo->undo();
        undo->undo();
        QCOMPARE(work->work->photos[0].zoom, 1.0);
    }

    // A click on a button, a check box or a template leaves the keyboard with the page, so the
    // arrow keys keep moving the photo instead of the next control in the focus chain.
    void clicksLeaveTheFocusOnThePage_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("tab");
        QTest::newRow("action button") << "auto" << 0;
        QTest::newRow("ready template") << "template" << 0;
        QTest::newRow("check box") << "cutMarks" << 0;
        QTest::newRow("layout button") << "layout" << 1;
        QTest::newRow("header button") << "print" << 0;
    }
    void clicksLeaveTheFocusOnThePage() {
        QFETCH(QString, control);
        QFETCH(int, tab);
        QMainWindow& window = *work->window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        work->controls().toolTabs->setCurrentIndex(tab);
        // Clicking the page gives it the keyboard focus before the control is pressed.
        QTest::mouseClick(work->controls().preview, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(work->controls().preview));

        // Picks the control for this row; value(0) and value(2) give null on a short list, which
        // the QVERIFY below catches.
        QAbstractButton* clicked = control == QLatin1String("auto")       ? work->controls().automaticLayoutButton
                                   : control == QLatin1String("template") ? work->controls().readyButtons.value(0)
                                   : control == QLatin1String("cutMarks") ? static_cast<QAbstractButton*>(work->controls().cutMarksBox)
                                   : control == QLatin1String("layout")   ? work->controls().layoutButtons.value(2)
                                                                          : work->controls().printAction;
        QVERIFY(clicked && clicked->isVisible());
        // Focus moves on the press; no release, so no action (and no dialog) runs.
        QTest::mousePress(clicked, Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(work->controls().preview));
    }

    // Tab takes the keyboard round the window, and every stop shows that it has it.
    void everyFocusStopShowsTheKeyboard() {
        // Replaces the window built by init with the one shownGridWindow(6) returns.
        work = shownGridWindow(6);
        QMainWindow& window = *work->window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        work->controls().preview->setFocus(Qt::OtherFocusReason);
        QList<QWidget*> stops;
        QStringList unseen;
        // Presses Tab at most 100 times and stops once a stop comes round again, so the walk
        // covers one full cycle.
        for (int i = 0; i < 100; ++i) {
            QWidget* stop = QApplication::focusWidget();
            QVERIFY(stop);
            if (stops.contains(stop))
                break;
            stops.append(stop);
            // The stop is grabbed with and then without focus; an unchanged image means the focus
            // is not drawn, and the widget is recorded by class and accessible name.
            const QImage focused = stop->grab().toImage();
            QTest::keyClick(stop, Qt::Key_Tab);
            QTRY_VERIFY(QApplication::focusWidget() != stop);
            if (stop->grab().toImage() == focused)
                unseen.append(QString::fromLatin1(stop->metaObject()->className()) + QLatin1Char(' ') +
                              stop->accessibleName());
        }
        // More than 20 stops shows that Tab really went round the window.
        QVERIFY(stops.size() > 20);
        QCOMPARE(unseen, QStringList());
    }

    void layoutButtonChoosesTheGrid() {
        // Index 5 in the order 1, 2, 4, 5, 6, 8 is the 8 button.
        work->controls().layoutButtons.at(5)->click(); // 8 per page
        QCOMPARE(work->controls().count->currentText(), QStringLiteral("8"));
        // The clicked button is marked as chosen, and the count box follows it.
        QVERIFY(work->controls().layoutButtons.at(5)->chosen());
    }
};

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
