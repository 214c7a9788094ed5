// The capture end to end on a virtual X server with a private accessibility bus: a stand-in for
// the messaging app exposes its copy button, xdotool types Control+Shift+Y.
#include "appfixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef KeyPress // Xlib's, not QEvent's

namespace {

const QString busLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

// Sends the combination through the X server as real key events, so they reach whichever client
// has the keyboard grab or focus. The result is true only when xdotool exits with 0.
bool typeHotkey() {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QStringLiteral("ctrl+shift+y")}) == 0;
}

// Counts Control+Shift+Y reaching a window of ours.
struct KeyCounter : QObject {
    // Number of matching presses seen so far. The second test expects exactly 1 after one typed
    // combination.
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The modifiers are compared for equality, so a press with any further modifier held,
            // such as Alt, is not counted.
            if (key->key() == Qt::Key_Y && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
                ++count;
        }
        // Returning false lets every event, counted or not, go on to the filtered object.
        return false;
    }
};

} // namespace

class X11CaptureTest : public QObject {
    Q_OBJECT

    QProcess launcher;
    QProcess messenger;
    // The messenger's X window id, read from the first line it prints. It stays 0 until then, and
    // 0 fails the check in initTestCase.
    Window messengerWindow = 0;
    Display* display = nullptr;

    // Plays the window manager: names `window` the active one.
    void setActiveWindow(Window window) {
        // With format 32, Xlib reads the property data as an array of long on the client side.
        // That is why the id is widened to long before its address is passed.
        const long value = long(window);
        XChangeProperty(display, DefaultRootWindow(display),
                        XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        // Flushes so the property change reaches the server before the test starts waiting, rather
        // than sitting in Xlib's output buffer.
        XFlush(display);
    }

private slots:
    // Each requirement skips the whole case before anything is started. Then the accessibility bus
    // is launched and enabled, and last the messenger is started and its window id is taken.
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            !QFile::exists(busLauncher))
            QSKIP("needs xdotool and at-spi2-core");
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus");
        display = XOpenDisplay(nullptr);
        QVERIFY(display);

        launcher.start(busLauncher, {});
        QVERIFY(launcher.waitForStarted());
        // Waits up to 10 s for the launcher's bus name to appear on the session bus. Only then can
        // the Properties call below reach it.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")),
            10000);
        QDBusMessage enable = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        // The new value is wrapped in QDBusVariant so it is sent with the variant type that
        // Properties.Set takes as its third argument.
        enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
               << QVariant::fromValue(QDBusVariant(true));
        // An ErrorMessage here, for example an unknown property, fails setup instead of leaving
        // accessibility off unnoticed.
        QCOMPARE(QDBusConnection::sessionBus().call(enable).type(), QDBusMessage::ReplyMessage);

        // Only the error output is forwarded, so standard output stays readable for the window-id
        // line.
        messenger.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        messenger.start(QStringLiteral(MESSENGER_BINARY), {});
        QVERIFY(messenger.waitForStarted());
        // Stops waiting as soon as a line arrives or the process has ended. If it ended, the empty
        // read gives 0 and QVERIFY(messengerWindow) fails at once.
        QTRY_VERIFY_WITH_TIMEOUT(messenger.canReadLine() || messenger.state() != QProcess::Running, 10000);
        messengerWindow = messenger.readLine().trimmed().toULong();
        QVERIFY(messengerWindow);
    }

    void cleanupTestCase() {
        messenger.closeWriteChannel();
        messenger.waitForFinished(3000);
        launcher.terminate();
        launcher.waitForFinished(3000);
        // The display is null when setup was skipped before XOpenDisplay, so closing it is
        // guarded.
        if (display)
            XCloseDisplay(display);
    }

    void capturePastesWhatTheCopyButtonCopied() {
        AppFixture fixture;
        Workspace workspace;
        Work* work = workspace.newDocument();
        workspace.installWhatsAppHotkey();
        QVERIFY(workspace.captureDesktop);

        setActiveWindow(messengerWindow);
        QTest::qWait(300); // the hot key is taken on the notice
        QVERIFY(typeHotkey());
        // The copied picture arrives in the active work through the real clipboard import.
        QTRY_COMPARE_WITH_TIMEOUT(work->photos.size(), 1, 10000);
        QTRY_VERIFY(!work->busy);
        // The one photo must carry the size of the picture the messenger copies, 8 × 6.
        QCOMPARE(QSize(int(work->photos[0].width), int(work->photos[0].height)), QSize(8, 6));
        QCOMPARE(workspace.documents.size(), 1);
        // The capture must land in the existing work: no second document and nothing left waiting
        // in `incoming`.
        QVERIFY(!workspace.incoming);
        QVERIFY(fixture.alerts.isEmpty());
    }

    void withAnotherWindowActiveTheKeysReachIt() {
        AppFixture fixture;
        Workspace workspace;
        QList<Work*> pasted;
        // Replaces the paste with a recorder, so any paste attempt shows up in `pasted` instead of
        // importing.
        workspace.capturePaste = [&](Work& work) { pasted.append(&work); };
        workspace.newDocument();
        workspace.installWhatsAppHotkey();

        setActiveWindow(messengerWindow);
        QTest::qWait(300);
        QWidget other;
        KeyCounter keys;
        other.installEventFilter(&keys);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        // Waits until Qt itself sees the widget focused before it is named the active window.
        // Otherwise the key could arrive before focus.
        QTRY_COMPARE(QGuiApplication::focusWindow(), other.windowHandle());
        setActiveWindow(other.winId()); // gives the combination back
        QTest::qWait(300);
        QVERIFY(typeHotkey());
        QTRY_COMPARE(keys.count, 1);
        // Gives a late capture 500 ms to show up after the key has already arrived, so the empty
        // list below means none was made.
        QTest::qWait(500);
        QVERIFY(pasted.isEmpty());
        QVERIFY(!workspace.incoming);
        QVERIFY(fixture.alerts.isEmpty());
    }
};

QTEST_MAIN(X11CaptureTest)
#include "x11_capture.moc"
