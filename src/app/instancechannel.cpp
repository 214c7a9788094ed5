#include "app/instancechannel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

const QString service = QStringLiteral("com.vellumo");
const QString path = QStringLiteral("/com/vellumo");
const QString interface = QStringLiteral("com.vellumo");
const QString inboxMember = QStringLiteral("inbox");
// The hand-over waits no longer than this for a running instance that does not answer.
constexpr int handOverTimeoutMs = 5000;

QDBusConnection bus() {
    return QDBusConnection::sessionBus();
}

} // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() {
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

bool InstanceChannel::sendHandOver(const QStringList& paths, bool reopen) {
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("handOver"));
    call.setAutoStartService(false);
    call << paths << reopen;
    // Waiting for the answer also makes sure everything sent before has left this process.
    return connection.call(call, QDBus::Block, handOverTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void InstanceChannel::handOver(const QStringList& paths, bool reopen) {
    emit handedOver(paths, reopen);
}

void InstanceChannel::inboxPosted() {
    emit inboxNotice();
}
