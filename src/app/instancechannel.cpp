/*
 * Carries single-instance traffic over the session bus. listen claims the service name, exports
 * the scriptable slots at the object path, and subscribes to the "inbox" signal from any sender. A
 * second start calls postInboxNotice and then sendHandOver. Its method call reaches handOver in
 * the running instance, which re-emits it as handedOver, and a received signal comes out as
 * inboxNotice. A failed hand-over becomes an Error that says why.
 */
#include "app/instancechannel.h"

#include "core/error.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

const QString InstanceChannel::serviceName = QStringLiteral("com.vellumo");

namespace {

const QString& service = InstanceChannel::serviceName;
const QString path = QStringLiteral("/com/vellumo");
const QString interface = QStringLiteral("com.vellumo");
const QString inboxMember = QStringLiteral("inbox");
// The hand-over waits no longer than this for a running instance that does not answer.
constexpr int handOverTimeoutMs = 5000;
// Two starts at once: the one that took the lock answers on the bus a moment later.
constexpr int listeningGraceMs = 2000;

// The bus reports a name with no owner in two forms, and either one means no instance is listening
// yet.
bool nobodyListens(const QDBusMessage& reply) {
    return QDBusError(reply).type() == QDBusError::ServiceUnknown ||
           reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// Turns a failed reply into a readable error. A missing owner, or no answer within the timeout
// (5000 ms shows as "5"), each get their own text; anything else keeps the bus's own error name
// and message.
Error handOverError(const QDBusMessage& reply) {
    if (nobodyListens(reply))
        return issue(QStringLiteral("Oturum veri yolunda bulunamadı."));
    const QDBusError::ErrorType type = QDBusError(reply).type();
    if (type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut)
        return issue(QStringLiteral("%1 saniye içinde yanıt vermedi.").arg(handOverTimeoutMs / 1000));
    return Error(reply.errorName(), 1, reply.errorMessage());
}

QDBusConnection bus() {
    return QDBusConnection::sessionBus();
}

} // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() {
    // m_listening is set only at the end of a successful listen, so an instance that never
    // listened unregisters nothing.
    if (!m_listening)
        return;
    QDBusConnection connection = bus();
    connection.disconnect(QString(), path, interface, inboxMember, this, SLOT(inboxPosted()));
    connection.unregisterObject(path);
    connection.unregisterService(service);
}

bool InstanceChannel::listen() {
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return false;
    if (!connection.registerService(service))
        return false;
    // Releases the name again when the object cannot be exported, so a failed listen holds no name
    // that could answer nothing.
    if (!connection.registerObject(path, this, QDBusConnection::ExportScriptableSlots)) {
        connection.unregisterService(service);
        return false;
    }
    // Any sender may wake us: the bridge and a second start both post the signal.
    connection.connect(QString(), path, interface, inboxMember, this, SLOT(inboxPosted()));
    m_listening = true;
    return true;
}

void InstanceChannel::postInboxNotice() {
    QDBusConnection connection = bus();
    if (connection.isConnected())
        connection.send(QDBusMessage::createSignal(path, interface, inboxMember));
}

void InstanceChannel::sendHandOver(const QStringList& paths, bool reopen) {
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        throw issue(QStringLiteral("Bu başlatmanın oturum veri yolu yok."));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("handOver"));
    // The bus is not asked to start anything for the name, so only an instance already running can
    // answer.
    call.setAutoStartService(false);
    call << paths << reopen;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Waiting for the answer also makes sure everything sent before has left this process.
        const QDBusMessage reply = connection.call(call, QDBus::Block, handOverTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
        // A missing owner is retried every 50 ms until 2000 ms have passed since the first try.
        // This covers a start that holds the lock but has not yet taken the name. Any other
        // failure throws at once.
        if (!nobodyListens(reply) || waited.elapsed() >= listeningGraceMs)
            throw handOverError(reply);
        QThread::msleep(50);
    }
}

void InstanceChannel::handOver(const QStringList& paths, bool reopen) {
    emit handedOver(paths, reopen);
}

void InstanceChannel::inboxPosted() {
    emit inboxNotice();
}
