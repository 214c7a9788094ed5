#pragma once

#include <QObject>
#include <QStringList>

// The session-bus side of running a single instance: the wake-up signal "inbox" (interface
// "com.vellumo", path "/com/vellumo") and a method on the same service through which a second
// start hands its files and a reopen request to the instance that runs. Without a session bus
// nothing is sent and nothing arrives.
class InstanceChannel : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vellumo")

public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Takes the service name and starts receiving; false without a bus or when the name is taken.
    bool listen();

    // Posts the wake-up signal.
    static void postInboxNotice();
    // The name the running instance answers to on the bus.
    static const QString serviceName;

    // Hands `paths` and a reopen request to the running instance and returns once it has taken
    // them; throws why it could not be reached.
    static void sendHandOver(const QStringList& paths, bool reopen);

public Q_SLOTS:
    Q_SCRIPTABLE void handOver(const QStringList& paths, bool reopen);

Q_SIGNALS:
    void inboxNotice();
    void handedOver(const QStringList& paths, bool reopen);

private Q_SLOTS:
    void inboxPosted();

private:
    bool m_listening = false;
};
