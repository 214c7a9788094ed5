/*
 * Serves canned HTTPS answers on the loopback address for update tests, using the server
 * certificate and key of a TestCa. Each accepted connection gathers bytes until a blank line ends
 * the request headers. It then records the path in `requested` and answers from `routes`, or with
 * a 404 for unknown paths. An answer can be split into timed pieces, sent without a length, or
 * held back entirely, so tests can watch progress, downloads of unknown size, and stalls. Every
 * answer closes the connection after its last piece.
 */
#pragma once

#include "testca.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

// An HTTPS server on 127.0.0.1 answering GET requests from a table of routes.
class HttpsServer : public QObject {
public:
    // How one path is answered. The lambdas copy the route when it is chosen, so a test may change
    // `routes` while an answer is still going out.
    struct Route {
        QByteArray body;
        int status = 200;
        bool announceLength = true;
        int chunks = 1;      // the body is sent in this many pieces...
        int chunkDelay = 0;  // ...this many milliseconds apart
        bool hang = false;   // read the request and never answer
    };
    QHash<QByteArray, Route> routes;
    QList<QByteArray> requested; // paths, in order of arrival

    // Listens on a port the system picks, so clients must build addresses with url().
    explicit HttpsServer(const TestCa& ca) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(ca.server);
        tls.setPrivateKey(ca.key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificate
        server.setSslConfiguration(tls);
        server.setHandshakeTimeout(10000);
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
        server.listen(QHostAddress::LocalHost);
    }
    QString url(const QByteArray& path) const {
        return QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()) + QString::fromLatin1(path);
    }

private:
    QSslServer server;

    void serve(QTcpSocket* socket) {
        socket->setParent(this);
        // The header buffer lives on the heap so the readyRead handler can share it across calls.
        // It is freed when the socket, a child of the server object, is destroyed.
        auto* head = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, this, [head] { delete head; });
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
            head->append(socket->readAll());
            // Headers that grow past 64 KiB without ending drop the connection.
            if (head->size() > 65536)
                return socket->abort();
            if (!head->contains("\r\n\r\n"))
                return;
            // The path is the second space-separated token of the request line: "GET /offer.json
            // HTTP/1.1" gives "/offer.json".
            const QByteArray path = head->split(' ').value(1);
            // Cleared so any further bytes on the same socket are read as a new request.
            head->clear();
            requested.append(path);
            answer(socket, routes.value(path, Route{"no such page", 404}));
        });
    }

    void answer(QTcpSocket* socket, const Route& route) {
        if (route.hang)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(route.status) + " Answer\r\nConnection: close\r\n";
        if (route.announceLength)
            reply += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        socket->write(reply + "\r\n");
        // Piece size is rounded up: a 10-byte body in 3 chunks gives pieces of 4, 4 and 2 bytes.
        const qsizetype piece = (route.body.size() + route.chunks - 1) / std::max(route.chunks, 1);
        // Becomes null if the client has gone and its socket was deleted before a later piece is
        // due.
        QPointer<QTcpSocket> guarded(socket);
        for (int i = 0; i < std::max(route.chunks, 1); ++i) {
            // Piece i is sent chunkDelay*i ms after the headers, and the last piece also starts
            // closing the connection.
            QTimer::singleShot(route.chunkDelay * i, this, [guarded, route, piece, i] {
                if (!guarded)
                    return;
                guarded->write(route.body.mid(piece * i, piece));
                if (i == std::max(route.chunks, 1) - 1)
                    guarded->disconnectFromHost();
            });
        }
    }
};
