// The X11 side of the messaging-app capture on a real (virtual) X server, with xdotool typing.
#include "platform/capturedesktop.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Runs xdotool to completion; true only when it exits with status 0, so a missing or failing
// xdotool fails the check that calls it.
bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

class X11DesktopTest : public QObject {
    Q_OBJECT

    Display* display = nullptr;

    // With only_if_exists False the server creates the atom when it is missing, so the result is
    // never None.
    Atom atom(const char* name) { return XInternAtom(display, name, False); }

    // Plays the window manager: names `window` the active one.
    void setActiveWindow(Window window) {
        // Xlib takes format-32 property data as an array of long, whatever the platform's long
        // width, hence the copy into a long.
        const long value = long(window);
        XChangeProperty(display, DefaultRootWindow(display), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        // Sends the change now, so the desktop's own X connection sees the new active window
        // without waiting for this one's buffer to fill.
        XFlush(display);
    }

private slots:
    // The test keeps its own X connection beside Qt's to set properties as a window manager or
    // another client would.
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xdotool");
        display = XOpenDisplay(nullptr);
        QVERIFY(display);
    }

    // The display stays null when initTestCase skipped before opening it.
    void cleanupTestCase() {
        if (display)
            XCloseDisplay(display);
    }

    void frontmostFollowsTheActiveWindow() {
        std::unique_ptr<CaptureDesktop> desktop = x11CaptureDesktop();
        QVERIFY(desktop);
        QWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const Window window = widget.winId();
        XClassHint hint{const_cast<char*>("layvo-test"), const_cast<char*>("Layvo-test")};
        XSetClassHint(display, window, &hint);
        const QByteArray id("net.whatsapp.WhatsApp");
        XChangeProperty(display, window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(id.constData()), int(id.size()));

        QSignalSpy activated(desktop->frontmost.get(), &FrontmostApplication::activated);
        setActiveWindow(window);
        QTRY_VERIFY(activated.count() >= 1);
        std::optional<RunningApplication> app = desktop->frontmost->current();
        QVERIFY(app);
        QCOMPARE(app->identifier, QString::fromLatin1(id));
        QCOMPARE(app->pid, QCoreApplication::applicationPid());

        // Without an application id, the window's class names it.
        XDeleteProperty(display, window, atom("_GTK_APPLICATION_ID"));
        // XSync waits until the server has applied the deletion, so current() reads the window
        // without the application id straight away.
        XSync(display, False);
        QCOMPARE(desktop->frontmost->current()->identifier, QStringLiteral("Layvo-test"));

        const int before = int(activated.count());
        // Window 0 means no active window, so current() must come back empty.
        setActiveWindow(0);
        QTRY_VERIFY(activated.count() > before);
        QVERIFY(!desktop->frontmost->current());
        // A window that is gone by the time it is read is no error of ours.
        setActiveWindow(0x7ffffff0);
        QTRY_VERIFY(desktop->frontmost->current().has_value());
        QCOMPARE(desktop->frontmost->current()->pid, qint64(0));
    }

    // Registers ctrl+shift+y in one client; the other's registration fails while the first holds
    // it. Each press, held or not, must count once, and after unregisterKey the key belongs to the
    // other client alone.
    void hotkeyIsHeldByOneClientAndFiresOncePerPress() {
        std::unique_ptr<CaptureDesktop> desktop = x11CaptureDesktop();
        std::unique_ptr<CaptureDesktop> other = x11CaptureDesktop();
        QVERIFY(desktop && other);
        QCOMPARE(desktop->hotkey->install(), 0);
        QCOMPARE(desktop->hotkey->registerKey(), 0);
        QCOMPARE(other->hotkey->registerKey(), BadAccess); // taken

        QSignalSpy pressed(desktop->hotkey.get(), &GlobalHotkey::pressed);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+y")}));
        QTRY_COMPARE(pressed.count(), 1);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+y")})); // not the combination
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+shift+y")}));
        QTRY_COMPARE(pressed.count(), 2);
        QVERIFY(desktop->keys->any());
        // Holding past the server's autorepeat delay makes it send repeated key events, which must
        // not count as new presses.
        QTest::qWait(700); // long enough for the server to repeat the key
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+shift+y")}));
        QTRY_VERIFY(!desktop->keys->any());
        QCOMPARE(pressed.count(), 2);

        // Once released, the first client's pressed count must stay at 2 even when the combination
        // is typed again.
        desktop->hotkey->unregisterKey();
        QCOMPARE(other->hotkey->registerKey(), 0);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+y")}));
        QTest::qWait(200);
        QCOMPARE(pressed.count(), 2);
    }
};

QTEST_MAIN(X11DesktopTest)
#include "x11_desktop.moc"
