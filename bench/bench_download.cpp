// A fast photo download of a large body: how long the GUI thread is kept from its event loop,
// seen by a 5 ms timer that records how late it fires. The server is the tests' forwarding
// proxy on 127.0.0.1, run on a thread of its own so that its work is not counted. Cases: a body
// of exactly the 20 MB cap with its length declared, and bodies without a length (running until
// the connection closes, or in chunks) that run past the cap. Run:
// bench_download [runs] [exact|endless|chunked] (offscreen; it prints its figures).
#include "import/originaldownload.h"
#include "import/testproxy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

struct Figures {
    qint64 lateness = 0; // longest GUI-thread block, ms
    qint64 wall = 0;     // whole download, ms
    QString result;
};

Figures download(const QString& address) {
    Figures figures;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        figures.lateness = std::max(figures.lateness, sinceTick.elapsed() - 5);
        sinceTick.start();
    });
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start(5);
    auto running = OriginalDownload::start(
        QUrl(QStringLiteral("https://") + address), false, [&](const OriginalDownload::Result& result) {
            done = true;
            if (const auto* bytes = std::get_if<QByteArray>(&result))
                figures.result = QStringLiteral("%1 bytes").arg(bytes->size());
            else
                figures.result = std::get<Error>(result).description();
        });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    figures.wall = clock.elapsed();
    // Letting go of the download ends its session; that belongs to the download too.
    running.reset();
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticker.stop();
    return figures;
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    const QString exact = QStringLiteral("photos.example.com/exact.jpg");
    const QString endless = QStringLiteral("photos.example.com/endless.jpg");
    const QString chunked = QStringLiteral("photos.example.com/chunked.jpg");
    ProxyReply overCap{200, {{"Content-Type", "image/jpeg"}}, QByteArray(24 * 1024 * 1024, 'x'), false};
    ProxyReply atCap{200, {{"Content-Type", "image/jpeg"}}, QByteArray(20'971'520, 'x')};
    ProxyReply inChunks = overCap;
    inChunks.chunked = true;

    QThread serverThread;
    QObject onServerThread;
    onServerThread.moveToThread(&serverThread);
    TestProxy* proxy = nullptr;
    bool ready = false;
    serverThread.start();
    QMetaObject::invokeMethod(
        &onServerThread,
        [&] {
            proxy = new TestProxy;
            ready = proxy->prepare({QStringLiteral("photos.example.com")});
            proxy->routes = {{exact, {atCap}}, {endless, {overCap}}, {chunked, {inChunks}}};
        },
        Qt::BlockingQueuedConnection);
    if (!ready) {
        std::fprintf(stderr, "the test proxy could not start (openssl?)\n");
        return 1;
    }
    proxy->install();

    std::printf("load average: %s\n", qPrintable(loadAverage()));
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const QString& address : {exact, endless, chunked}) {
        if (!only.isEmpty() && !address.contains(only))
            continue;
        QList<qint64> lateness;
        for (int run = 0; run < runs; ++run) {
            const Figures figures = download(address);
            lateness.append(figures.lateness);
            std::printf("%s: %s in %lld ms, longest GUI-thread block %lld ms\n", qPrintable(address),
                        qPrintable(figures.result), figures.wall, figures.lateness);
        }
        std::sort(lateness.begin(), lateness.end());
        std::printf("%s: longest GUI-thread block median %lld ms, worst %lld ms\n", qPrintable(address),
                    lateness[lateness.size() / 2], lateness.last());
    }
    std::printf("load average: %s\n", qPrintable(loadAverage()));
    QMetaObject::invokeMethod(
        &onServerThread, [&] { delete proxy; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
