// The capture's desktop on X11: the active window (EWMH), a passive key grab on the root window
// and the keyboard's state, each over one Xlib connection of our own, read whenever the event
// loop is about to sleep.
#include "platform/atspiaccessibility.h"
#include "platform/capturedesktop.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// The displays opened by Connection; onError claims the errors on these and hands every other
// display's errors to the handler that was installed before ours.
QList<Display*> ourDisplays;
// The error code of the latest failed request on our connections: a caller zeroes it, sends its
// requests, syncs, and reads it back, as registerKey does.
int lastError = 0;
XErrorHandler previousHandler = nullptr;

// Windows may vanish between two requests; errors on our connections are read, never fatal.
int onError(Display* display, XErrorEvent* event) {
    // Returning 0 from an Xlib error handler lets the program go on; the code is only recorded.
    if (ourDisplays.contains(display)) {
        lastError = event->error_code;
        return 0;
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

// One Xlib connection shared through shared_ptr by the frontmost, hot key and held keys objects;
// it reads its own events and hands active window changes and key events to the two callbacks,
// which those objects set and clear.
class Connection : public QObject {
public:
    Display* display;
    Window root;
    std::function<void()> activeWindowChanged;
    std::function<void(const XKeyEvent&)> keyEvent;
    QSocketNotifier* notifier;

    // Only the first connection installs onError, so previousHandler always holds the handler from
    // before any of ours.
    explicit Connection(Display* display) : display(display), root(DefaultRootWindow(display)) {
        if (ourDisplays.isEmpty())
            previousHandler = XSetErrorHandler(onError);
        ourDisplays.append(display);
        notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Connection::drain);
        // Xlib may have queued events while it read a reply; nothing would wake the notifier.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &Connection::drain);
    }

    // The display stays in ourDisplays while XCloseDisplay runs, so onError still claims any error
    // raised on it then.
    ~Connection() override {
        delete notifier; // before its socket goes
        XCloseDisplay(display);
        ourDisplays.removeOne(display);
        if (ourDisplays.isEmpty())
            XSetErrorHandler(previousHandler);
    }

    // With only_if_exists False the server creates the atom when it does not exist yet.
    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    // The property's raw data, or empty when the window has none of that type.
    QByteArray property(Window window, Atom name, Atom type, int format) const {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long items = 0;
        unsigned long rest = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so up to 4096 bytes are read, and the property is
        // not deleted.
        const int status = XGetWindowProperty(display, window, name, 0, 1024, False, type, &actualType,
                                              &actualFormat, &items, &rest, &data);
        QByteArray value;
        // A type or format other than the one asked for gives an empty value, as does a missing
        // property.
        if (status == Success && data && actualType == type && actualFormat == format) {
            // Xlib hands 32-bit items over as longs.
            const int itemSize = format == 32 ? int(sizeof(long)) : format / 8;
            value = QByteArray(reinterpret_cast<const char*>(data), int(items) * itemSize);
        }
        // Xlib's buffer is freed whether or not its contents were taken.
        if (data)
            XFree(data);
        return value;
    }

    unsigned long cardinal(Window window, Atom name, Atom type) const {
        const QByteArray value = property(window, name, type, 32);
        // The first item, or 0 when there is none; for a window property 0 is None, which
        // current() reads as no active window.
        return value.size() >= int(sizeof(long)) ? *reinterpret_cast<const unsigned long*>(value.constData())
                                                 : 0;
    }

    // Called both by the socket notifier and before the event loop sleeps; XPending also reads
    // what waits on the socket, and every event other than an active window change on the root or
    // a key event is dropped.
    void drain() {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == root &&
                event.xproperty.atom == atom("_NET_ACTIVE_WINDOW")) {
                if (activeWindowChanged)
                    activeWindowChanged();
            } else if ((event.type == KeyPress || event.type == KeyRelease) && keyEvent) {
                keyEvent(event.xkey);
            }
        }
    }
};

// Reads the frontmost application from the root window's _NET_ACTIVE_WINDOW and emits activated
// whenever that property changes.
class X11Frontmost : public FrontmostApplication {
public:
    explicit X11Frontmost(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {
        XWindowAttributes attributes;
        // The mask this client already selected on the root is kept and PropertyChangeMask added,
        // since XSelectInput replaces the client's whole mask.
        XGetWindowAttributes(m_connection->display, m_connection->root, &attributes);
        XSelectInput(m_connection->display, m_connection->root,
                     attributes.your_event_mask | PropertyChangeMask);
        // The callback holds this; the destructor clears it so drain never calls into a destroyed
        // object.
        m_connection->activeWindowChanged = [this] { emit activated(); };
        // Sends the selection to the server now instead of with the next request.
        XFlush(m_connection->display);
    }

    ~X11Frontmost() override { m_connection->activeWindowChanged = nullptr; }

    std::optional<RunningApplication> current() override {
        const Window window =
            m_connection->cardinal(m_connection->root, m_connection->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
        if (!window)
            return std::nullopt;
        RunningApplication app;
        // 0 when the window has no _NET_WM_PID, as RunningApplication expects.
        app.pid = qint64(m_connection->cardinal(window, m_connection->atom("_NET_WM_PID"), XA_CARDINAL));
        app.identifier = QString::fromUtf8(m_connection->property(
            window, m_connection->atom("_GTK_APPLICATION_ID"), m_connection->atom("UTF8_STRING"), 8));
        // Without a GTK application id, the class part of WM_CLASS names the application.
        if (app.identifier.isEmpty()) {
            XClassHint hint{nullptr, nullptr};
            if (XGetClassHint(m_connection->display, window, &hint)) {
                app.identifier = QString::fromLocal8Bit(hint.res_class);
                // XGetClassHint allocates both strings; each is freed once copied.
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        return app;
    }

private:
    std::shared_ptr<Connection> m_connection;
};

// The modifier bit that Num Lock sets, 0 when no key is Num Lock.
unsigned int numLockMask(Display* display) {
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned int mask = 0;
    for (int modifier = 0; map && numLock && modifier < 8; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == numLock)
                mask = 1u << modifier;
        }
    }
    if (map)
        XFreeModifiermap(map);
    return mask;
}

// Grabs Y with Control and Shift on the root window; its presses arrive through the shared
// connection's keyEvent callback.
class X11Hotkey : public GlobalHotkey {
public:
    explicit X11Hotkey(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {}

    ~X11Hotkey() override {
        // The callback is cleared before the ungrab so no event reaches this half-destroyed
        // object.
        m_connection->keyEvent = nullptr;
        unregisterKey();
    }

    int install() override {
        // Holding the keys repeats presses without releases in between, so a press is new only
        // after its release.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(m_connection->display, True, &supported);
        m_connection->keyEvent = [this](const XKeyEvent& event) {
            if (event.keycode != m_key)
                return;
            if (event.type == KeyRelease) {
                m_down = false;
            } else if (!m_down) {
                m_down = true;
                emit pressed();
            }
        };
        return 0;
    }

    int registerKey() override {
        // The keycode that makes the y keysym in the current keymap; 0 when no key does, reported
        // as BadValue.
        m_key = XKeysymToKeycode(m_connection->display, XK_y);
        if (!m_key)
            return BadValue;
        lastError = 0;
        for (const unsigned int variant : variants())
            XGrabKey(m_connection->display, m_key, ControlMask | ShiftMask | variant, m_connection->root,
                     False, GrabModeAsync, GrabModeAsync);
        // XSync waits until the server has answered every grab, so onError has already recorded
        // any failure; another client holding one combination gives BadAccess, and the grabs
        // already made are let go.
        XSync(m_connection->display, False);
        const int status = std::exchange(lastError, 0);
        if (status)
            unregisterKey(); // the variants this client did get
        // Cleared so that a release missed between grabs cannot hold back the next press.
        m_down = false;
        return status;
    }

    void unregisterKey() override {
        if (!m_key)
            return;
        for (const unsigned int variant : variants())
            XUngrabKey(m_connection->display, m_key, ControlMask | ShiftMask | variant, m_connection->root);
        XSync(m_connection->display, False);
        // Errors from the ungrabs are dropped so they do not count against the next registerKey.
        lastError = 0;
        m_down = false;
    }

private:
    // Caps Lock and Num Lock change the modifier state; the combination must work with either.
    QList<unsigned int> variants() const {
        // Worked out afresh on each call from the current modifier map; with Num Lock on Mod2 the
        // list is 0, Lock, Mod2 and Mod2|Lock, four grabs.
        const unsigned int numLock = numLockMask(m_connection->display);
        QList<unsigned int> masks{0, LockMask};
        if (numLock)
            masks << numLock << (numLock | LockMask);
        return masks;
    }

    std::shared_ptr<Connection> m_connection;
    KeyCode m_key = 0;
    bool m_down = false;
};

class X11HeldKeys : public HeldKeys {
public:
    explicit X11HeldKeys(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {}

    bool any() override {
        static const KeySym watched[] = {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R,
                                         XK_Alt_L,   XK_Alt_R,   XK_Meta_L,    XK_Meta_R,
                                         XK_Super_L, XK_Super_R, XK_y};
        char keys[32];
        // XQueryKeymap fills 256 bits, one per keycode: keycode 50 is bit 2 of byte 6.
        XQueryKeymap(m_connection->display, keys);
        for (const KeySym symbol : watched) {
            // Keysyms that no key produces give 0 and are skipped.
            const KeyCode code = XKeysymToKeycode(m_connection->display, symbol);
            if (code && (keys[code / 8] & (1 << (code % 8))))
                return true;
        }
        return false;
    }

private:
    std::shared_ptr<Connection> m_connection;
};

} // namespace

// Null unless Qt runs on xcb and a second connection to the display opens; the three X11 objects
// share that connection, which closes when the last of them is destroyed, while accessibility and
// the clipboard count do not use it.
std::unique_ptr<CaptureDesktop> x11CaptureDesktop() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    auto connection = std::make_shared<Connection>(display);
    auto desktop = std::make_unique<CaptureDesktop>();
    desktop->frontmost = std::make_unique<X11Frontmost>(connection);
    desktop->hotkey = std::make_unique<X11Hotkey>(connection);
    desktop->keys = std::make_unique<X11HeldKeys>(connection);
    desktop->accessibility = atspiAccessibility();
    desktop->pasteboard = std::make_unique<ClipboardChangeCount>();
    return desktop;
}
