// The keyboard after the work's busy time: switching the controls off moves it on, and once the
// work is idle again it is back on the control that had it, or on the page when that one is gone.
#include "import/importfixture.h"
#include "killfixture.h"

#include "editor/pagecanvas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

namespace {

// Presses `key` in whatever has the keyboard once an alert has taken it, as a person would.
void pressInNextAlert(Qt::Key key) {
    QTimer::singleShot(0, qApp, [key] {
        const auto inAlert = [] {
            const QWidget* focus = QApplication::focusWidget();
            return focus && focus->window() == QApplication::activeModalWidget();
        };
        if (QTest::qWaitFor(inAlert, 5000))
            QTest::keyClick(QApplication::focusWidget(), key);
    });
}

} // namespace

class BusyFocusTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ImportFixture> fixture;

private slots:
    void init() { fixture = std::make_unique<ImportFixture>(); }
    void cleanup() { fixture.reset(); }

    void keyboardComesBack_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("focused"); // the control that has the keyboard before
        QTest::newRow("choosing photos") << QStringLiteral("choose") << QStringLiteral("＋ Fotoğraf seç");
        QTest::newRow("Ctrl+S with Return") << QStringLiteral("save") << QStringLiteral("Fotoğraf ekle");
        QTest::newRow("Ctrl+V into an empty work")
            << QStringLiteral("paste") << QStringLiteral("Fotoğraf yapıştır · Ctrl+V");
    }
    void keyboardComesBack() {
        QFETCH(QString, action);
        QFETCH(QString, focused);
        Work* work = fixture->workspace->newDocument();
        DocumentWindow& window = fixture->windowOf(work);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QStringList photos = {fixture->write(QStringLiteral("a.png"), imageBytes({60, 40}, Qt::red)),
                                    fixture->write(QStringLiteral("b.png"), imageBytes({40, 60}, Qt::blue))};
        if (action == QLatin1String("save")) {
            fixture->chosen = photos;
            WorkImports::of(*work)->addFiles();
            QVERIFY(QTest::qWaitFor([&] { return !work->busy; }, 15000));
        }
        QAbstractButton* control = buttonTitled(window, focused);
        QVERIFY(control);
        control->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), control);

        if (action == QLatin1String("choose")) {
            fixture->chosen = photos;
            QTest::keyClick(control, Qt::Key_Space);
        } else if (action == QLatin1String("save")) {
            // The real name question, answered with Return in its name field.
            const dialogs::Handler answering = dialogs::setHandler({});
            pressInNextAlert(Qt::Key_Return);
            QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
            dialogs::setHandler(answering);
        } else {
            auto* copied = new QMimeData;
            copied->setData(QStringLiteral("image/png"), imageBytes({30, 20}, Qt::green));
            QGuiApplication::clipboard()->setMimeData(copied);
            QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
        }
        QVERIFY(QTest::qWaitFor([&] { return !work->busy && !work->photos.isEmpty(); }, 15000));
        if (action == QLatin1String("save")) {
            QTRY_VERIFY(work->projectPath.has_value());
            // As the desktop does once the alert has gone.
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        QTRY_COMPARE(QApplication::focusWidget(), control);
        QTest::qWait(100);
        QCOMPARE(QApplication::focusWidget(), control);
    }

    // A window has the keyboard on its page from the start, whether its work opens idle or busy.
    void pageFromTheStart_data() {
        QTest::addColumn<bool>("opening");
        QTest::newRow("an empty work") << false;
        QTest::newRow("a saved work opening") << true;
    }
    void pageFromTheStart() {
        QFETCH(bool, opening);
        Work* work = fixture->workspace->newDocument();
        if (opening) {
            const QString bundle =
                makeTwentyPhotoBundle(fixture->files.filePath(QStringLiteral("a.vellumo")), 2);
            WorkFiles::of(*work)->loadProject(bundle);
            QVERIFY(work->busy);
        }
        DocumentWindow& window = fixture->windowOf(work);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* page = window.controls().preview;
        QCOMPARE(QApplication::focusWidget(), page);
        QVERIFY(QTest::qWaitFor([&] { return !work->busy; }, 15000));
        QTest::qWait(100);
        QCOMPARE(QApplication::focusWidget(), page);
    }

    // A control that the busy work switches off hands the keyboard to the page, not to the next
    // control in the window, and gets it back once the work is idle.
    void busyWorkLeavesNoOtherControlTheKeyboard_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("a button") << QStringLiteral("Geri al");
        QTest::newRow("a common size field") << QStringLiteral("En · cm");
    }
    void busyWorkLeavesNoOtherControlTheKeyboard() {
        QFETCH(QString, control);
        Work* work = fixture->workspace->newDocument();
        DocumentWindow& window = fixture->windowOf(work);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        work->settings.equalSize = true;
        work->refresh();
        window.controls().toolTabs->setCurrentIndex(2); // "Ölçü", where the common sizes are
        QWidget* had = control == QLatin1String("Geri al")
                           ? static_cast<QWidget*>(buttonTitled(window, control))
                           : window.controls().commonWidth;
        had->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), had);
        work->setBusy(true);
        work->refresh(); // as an arriving photo does: the common sizes go off too
        QVERIFY(!had->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.controls().preview));
        work->setBusy(false);
        work->refresh();
        QTRY_COMPARE(QApplication::focusWidget(), had);
    }

    // When the control that had the keyboard is no longer shown, the page takes it.
    void pageWhenTheControlIsGone() {
        Work* work = fixture->workspace->newDocument();
        DocumentWindow& window = fixture->windowOf(work);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractButton* control = buttonTitled(window, QStringLiteral("＋ Fotoğraf seç"));
        QVERIFY(control);
        control->setFocus(Qt::TabFocusReason);
        work->setBusy(true);
        control->hide();
        work->setBusy(false);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.controls().preview));
    }
};

QTEST_MAIN(BusyFocusTest)
#include "tst_busyfocus.moc"
