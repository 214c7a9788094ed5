#pragma once

// A forwarding proxy for tests that is also every server behind it: it takes CONNECT for any
// host, then speaks TLS as that host with a certificate of a test CA made at test time, and
// answers each request from the test's route table. Set as the application's proxy, it lets
// the real address rules and certificate checks run against hosts that live on 127.0.0.1.
#include "testca.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>
#include <memory>

struct ProxyReply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool declareLength = true; // false: the body runs until the connection closes
    bool silent = false;       // accept the request and never answer
    bool chunked = false;      // the body is sent in chunks (its length is not declared)
};

struct ProxyRequest {
    QString host;
    QByteArray path;
    QByteArray userAgent;
    qint64 at = 0; // milliseconds since the proxy started
    QByteArray acceptEncoding;
};

class TestProxy : public QTcpServer {
public:
    QList<ProxyRequest> requests;
    // Replies by "host/path"; the last one of a list repeats. Unknown addresses get 404.
    QHash<QString, QList<ProxyReply>> routes;

    // Makes the CA and a server certificate for `hosts`; false (with a warning) without openssl.
    bool prepare(const QStringList& hosts) {
        QStringList names;
        for (const QString& host : hosts)
            names.append(QStringLiteral("DNS:") + host);
        m_tls = std::make_unique<TestCa>(names);
        if (!m_tls->isValid() || !listen(QHostAddress::LocalHost))
            return false;
        m_clock.start();
        return true;
    }

    // Trusts the test CA for every TLS connection of the process and routes all traffic here.
    void install() {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates({m_tls->ca});
        QSslConfiguration::setDefaultConfiguration(configuration);
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), serverPort()));
    }

    static void uninstall() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }

    // The test CA as a PEM file, for a program started by the test.
    QString caFile() const { return m_tls->caFile(); }

    QStringList paths() const {
        QStringList list;
        for (const ProxyRequest& request : requests)
            list.append(request.host + QString::fromLatin1(request.path));
        return list;
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto buffer = std::make_shared<QByteArray>();
        auto host = std::make_shared<QString>();
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer, host] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            buffer->remove(0, end + 4);
            const QList<QByteArray> lines = head.split('\n');
            const QList<QByteArray> first = lines[0].trimmed().split(' ');
            if (!socket->isEncrypted() && first.value(0) == "CONNECT") {
                *host = QString::fromLatin1(first.value(1).split(':').value(0));
                socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
                socket->flush();
                socket->setLocalCertificate(m_tls->server);
                socket->setPrivateKey(m_tls->key);
                socket->startServerEncryption();
                return;
            }
            ProxyRequest request{*host, first.value(1), {}, m_clock.elapsed(), {}};
            for (const QByteArray& line : lines) {
                if (line.toLower().startsWith("user-agent:"))
                    request.userAgent = line.mid(11).trimmed();
                if (line.toLower().startsWith("accept-encoding:"))
                    request.acceptEncoding = line.mid(16).trimmed();
            }
            requests.append(request);
            answer(socket, request);
        });
    }

private:
    void answer(QSslSocket* socket, const ProxyRequest& request) {
        QList<ProxyReply>& replies = routes[request.host + QString::fromLatin1(request.path)];
        ProxyReply reply = replies.isEmpty() ? ProxyReply{404, {}, "missing"} : replies.first();
        if (replies.size() > 1)
            replies.removeFirst();
        if (reply.silent)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nConnection: close\r\n";
        for (const auto& [name, value] : std::as_const(reply.headers))
            out += name + ": " + value + "\r\n";
        if (reply.chunked)
            out += "Transfer-Encoding: chunked\r\n";
        else if (reply.declareLength)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += "\r\n";
        socket->write(out);
        // A large body goes out in pieces, so the one thread that runs both ends keeps turning.
        auto rest = std::make_shared<QByteArray>(reply.body);
        const bool chunked = reply.chunked;
        const auto more = [socket, rest, chunked] {
            if (socket->bytesToWrite() > 65536)
                return;
            if (rest->isEmpty()) {
                if (chunked && socket->property("lastChunk").isNull()) {
                    socket->setProperty("lastChunk", true);
                    socket->write("0\r\n\r\n");
                    return;
                }
                socket->disconnectFromHost(); // after everything written has gone out
                return;
            }
            const QByteArray piece = rest->left(65536);
            rest->remove(0, piece.size());
            if (chunked)
                socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
            else
                socket->write(piece);
        };
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
        more();
    }

    std::unique_ptr<TestCa> m_tls;
    QElapsedTimer m_clock;
};
