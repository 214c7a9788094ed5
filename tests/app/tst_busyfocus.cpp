// The keyboard after the work's busy time: switching the controls off moves it on, and once the
// work is idle again it is back on the control that had it, or on the page when that one is gone.
#include "import/importfixture.h"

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
