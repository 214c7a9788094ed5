// Plays the messaging app for the capture test: an X window with the messaging app's id, and an
// accessibility tree (served by hand on the accessibility bus) with one copy button whose press
// puts a PNG on the clipboard. Prints its window id, then runs until its standard input closes.
#include <QBuffer>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// A D-Bus (service, object path) structure, the form in which AT-SPI names an accessible object.
// It is sent as the child of the root and as the argument of Embed.
struct Reference {
    QString service;
    QDBusObjectPath path;
};
Q_DECLARE_METATYPE(Reference)

QDBusArgument& operator<<(QDBusArgument& argument, const Reference& reference) {
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, Reference& reference) {
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

namespace {

// Registered with SubPath, this prefix sends the calls for both the root and the button paths to
// the one Tree.
const QString base = QStringLiteral("/org/a11y/atspi/accessible");
const QString rootPath = base + QStringLiteral("/root");
const QString buttonPath = base + QStringLiteral("/button");

// Globals shared by main, Tree's DoAction and the X event handler. The display and window are set
// in main before any event or call can arrive.
Display* display = nullptr;
Window window = 0;
// Filled once in main with the encoded picture, before the event loop runs.
QByteArray png;

// With only_if_exists False, XInternAtom creates the atom when the server lacks it.
Atom atom(const char* name) {
    return XInternAtom(display, name, False);
}

// Only ownership is claimed here. The picture is handed over later, when a client's
// SelectionRequest reaches answerSelection.
void takeClipboard() {
    XSetSelectionOwner(display, atom("CLIPBOARD"), window, CurrentTime);
    XFlush(display);
}

void answerSelection(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // A requestor that names no property gets the data in the property named by the target.
    reply.property = request.property ? request.property : request.target;
    // TARGETS is answered with the two atoms this owner serves, in 32-bit format.
    if (request.target == atom("TARGETS")) {
        const Atom targets[] = {atom("TARGETS"), atom("image/png")};
        XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 2);
    } else if (request.target == atom("image/png")) {
        // The PNG bytes go out in one 8-bit property of png.size() bytes, with no incremental
        // transfer.
        XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(png.constData()), int(png.size()));
    } else {
        // A property of None in the reply tells the requestor the target is refused.
        reply.property = 0;
    }
    // An event mask of 0 sends the SelectionNotify to the client that created the requestor
    // window.
    XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

// Answers every AT-SPI call under `base` by hand. There are two objects, a root with one child and
// a button with one action. The empty introspection gives out no interface description.
class Tree : public QDBusVirtualObject {
public:
    QDBusConnection bus;
    explicit Tree(const QDBusConnection& bus) : bus(bus) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // The path alone tells the button from the root. Every other path under `base` is treated
        // as the root.
        const bool button = message.path() == buttonPath;
        const QString member = message.member();
        QVariantList reply;
        if (member == QLatin1String("Get")) {
            // Properties.Get carries the interface name first and the property name second, so
            // only the second argument is read.
            const QString name = message.arguments().value(1).toString();
            QVariant value;
            if (name == QLatin1String("ChildCount"))
                value = button ? 0 : 1;
            else if (name == QLatin1String("AccessibleId"))
                value = button ? QStringLiteral("Toolbar_CopyButton") : QString();
            else if (name == QLatin1String("NActions"))
                value = button ? 1 : 0;
            else if (name == QLatin1String("Name"))
                value = button ? QStringLiteral("Kopyala") : QStringLiteral("WhatsApp");
            else
                return fail(message, connection);
            // Wrapping the value in QDBusVariant makes the reply a variant, as Properties.Get must
            // return.
            reply << QVariant::fromValue(QDBusVariant(value));
        } else if (member == QLatin1String("GetChildAtIndex") && !button) {
            // The index argument is not read: any index gives the button, the root's only child.
            reply << QVariant::fromValue(Reference{bus.baseService(), QDBusObjectPath(buttonPath)});
        } else if (member == QLatin1String("GetInterfaces")) {
            QStringList interfaces{QStringLiteral("org.a11y.atspi.Accessible")};
            interfaces << (button ? QStringLiteral("org.a11y.atspi.Action")
                                  : QStringLiteral("org.a11y.atspi.Application"));
            reply << interfaces;
        } else if (member == QLatin1String("GetName") && button) {
            reply << QStringLiteral("press");
        } else if (member == QLatin1String("DoAction") && button) {
            // Pressing the button is what puts the PNG on the clipboard. Nothing is copied before
            // DoAction.
            takeClipboard();
            reply << true;
        } else {
            // An unknown member, or a root-only member called on the button or the reverse, gets a
            // NotSupported error.
            return fail(message, connection);
        }
        connection.send(message.createReply(reply));
        return true;
    }

private:
    static bool fail(const QDBusMessage& message, const QDBusConnection& connection) {
        connection.send(message.createErrorReply(QDBusError::NotSupported, QString()));
        // Returning true after sending the error reply marks the message handled, so no second
        // reply goes out.
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Registration has to come before the first Reference is marshalled in the Embed call.
    qDBusRegisterMetaType<Reference>();
    // An 8×6 red picture, encoded to PNG in memory once.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    // Xlib takes 32-bit format properties as an array of long, so the pid is held in a long.
    const long pid = getpid();
    XChangeProperty(display, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const QByteArray id("net.whatsapp.WhatsApp");
    XChangeProperty(display, window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(id.constData()), int(id.size()));
    XMapWindow(display, window);
    // XSync makes the server process the window's creation, properties and mapping before the id
    // is printed.
    XSync(display, False);

    // The accessibility bus has its own address, which the session bus's org.a11y.Bus service
    // gives out.
    QDBusMessage addressCall =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage address = QDBusConnection::sessionBus().call(addressCall);
    // Without a reply the address is empty, the connection fails, and the program exits with 2.
    QDBusConnection bus =
        QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("a11y"));
    if (!bus.isConnected())
        return 2;
    Tree tree(bus);
    bus.registerVirtualObject(base, &tree, QDBusConnection::SubPath);
    // Embed on the registry's root socket makes this root one of the applications AT-SPI clients
    // can walk. Any reply other than a method return ends the program with 3.
    QDBusMessage embed = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
        QStringLiteral("org.a11y.atspi.Socket"), QStringLiteral("Embed"));
    embed << QVariant::fromValue(Reference{bus.baseService(), QDBusObjectPath(rootPath)});
    if (bus.call(embed).type() != QDBusMessage::ReplyMessage)
        return 3;

    // X events are read inside Qt's loop by watching the display's socket.
    QSocketNotifier xEvents(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(&xEvents, &QSocketNotifier::activated, &application, [] {
        // One readable signal may bring several events, and Xlib may hold more in its queue, so
        // the queue is drained each time.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest)
                answerSelection(event.xselectionrequest);
        }
    });
    // Bytes on standard input are only read and dropped. End of input or a read error quits the
    // loop.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [] {
        char byte;
        if (read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    // The id is flushed at once so that a parent reading the pipe gets it without waiting for the
    // process to end.
    std::printf("%lu\n", window);
    std::fflush(stdout);
    return application.exec();
}
