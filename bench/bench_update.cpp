// A large update archive taken through the update window's install flow from a local HTTPS
// server that makes its bytes as it sends them: the peak resident memory of the download, the
// digest check and the unpacking attempt (the bytes are no zip archive, so it ends there).
// Run: bench_update [MiB] (default 400; it prints its figures).
#include "procstatus.h"
#include "testca.h"
#include "updater/autoupdater.h"
#include "updater/updatewindowcontroller.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// One mebibyte, sent again and again.
QByteArray block() {
    QByteArray bytes(1 << 20, 0);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + i / 4093);
    return bytes;
}

// Answers every request with `blocks` copies of block(), keeping at most a few in the socket.
class StreamingServer : public QObject {
public:
    StreamingServer(const TestCa& ca, int blocks) : blocks(blocks) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(ca.server);
        tls.setPrivateKey(ca.key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(tls);
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (auto* socket = qobject_cast<QSslSocket*>(server.nextPendingConnection()))
                serve(socket);
        });
        server.listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/update.zip").arg(server.serverPort()); }

private:
    QSslServer server;
    const int blocks;
    const QByteArray piece = block();

    void serve(QSslSocket* socket) {
        auto* sent = new int(-1); // -1: the request has not ended yet
        connect(socket, &QObject::destroyed, this, [sent] { delete sent; });
        const auto fill = [this, socket, sent] {
            while (*sent >= 0 && *sent < blocks &&
                   socket->bytesToWrite() + socket->encryptedBytesToWrite() < 4 * piece.size()) {
                socket->write(piece);
                ++*sent;
            }
            if (*sent == blocks && socket->bytesToWrite() + socket->encryptedBytesToWrite() == 0)
                socket->disconnectFromHost();
        };
        connect(socket, &QSslSocket::readyRead, this, [socket, sent, fill, this] {
            if (*sent >= 0 || !socket->readAll().contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(qint64(blocks) * piece.size()) + "\r\n\r\n");
            *sent = 0;
            fill();
        });
        connect(socket, &QSslSocket::encryptedBytesWritten, this, fill);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    }
};

struct SilentView : UpdateView {
    QString last;
    void setInfo(const QString& text) override { last = text; }
    void setButtonsEnabled(bool) override {}
    void setInstallTitle(const QString&) override {}
    void showProgress(double) override {}
    void resetProgress() override {}
    void stopModal() override {}
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int mebibytes = argc > 1 ? std::max(1, atoi(argv[1])) : 400;
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    TestCa ca;
    StreamingServer server(ca, mebibytes);

    QCryptographicHash digest(QCryptographicHash::Sha256);
    const QByteArray piece = block();
    for (int i = 0; i < mebibytes; ++i)
        digest.addData(piece);
    const QString sha256 = QString::fromLatin1(digest.result().toHex());

    AutoUpdater& updater = AutoUpdater::shared();
    updater.extraCaCertificates = {ca.ca};
    updater.exitProcess = [] {};
    UpdateWindowController controller;
    SilentView view;
    controller.wire(view, server.url(), sha256);

    resetPeak();
    const qint64 before = statusKilobytes("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    controller.installNow();
    while (controller.installing)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%d MiB archive: %s\n", mebibytes, qPrintable(view.last));
    std::printf("wall time %.2f s\n", clock.elapsed() / 1000.0);
    std::printf("peak RSS %.0f MB (%.0f MB before the download)\n", statusKilobytes("VmHWM:") / 1024.0,
                before / 1024.0);
    return 0;
}
