#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;
class BodyDecoder;

// One photo download (an original, or a preview when that failed) with its own network
// session: redirects by kind, response checks before the body, a 20 MB cap, one try of the
// picture site's PNG twin after a refusal, delayed retries after temporary refusals, and
// exactly one result delivered on the main thread. Asks for the body as it is stored and
// decodes a gzip or deflate one that comes anyway. Lives on the main thread.
class OriginalDownload : public QObject {
    Q_OBJECT

public:
    using Result = std::variant<QByteArray, Error>;
    using Done = std::function<void(const Result&)>;

    // Starts at once. Letting go of the last reference stops the download without a result.
    static std::shared_ptr<OriginalDownload> start(const QUrl& address, bool isPreview, Done done);
    ~OriginalDownload() override;

    // Stops the transfer: a running one still reports its cancellation, a retry that was
    // waiting starts nothing and reports nothing.
    void cancel();

    // The clock of a download. Tests shorten it; the defaults are the real times.
    struct Timing {
        int requestTimeout = 25'000;  // milliseconds without any data
        int resourceTimeout = 30'000; // milliseconds for one attempt in all
        // Milliseconds to wait for a retry asked for in seconds; empty: real seconds.
        std::function<int(double seconds)> retryDelay;
    };
    // Replaces the timing of downloads started from now on; returns the one before.
    static Timing setTiming(Timing timing);

    QByteArray data;
    std::optional<Error> failure;
    qint64 retryCount = 0;
    const bool isPreview;
    std::optional<QUrl> pinterestAlternate;
    QNetworkAccessManager* session = nullptr;

private:
    OriginalDownload(bool isPreview, Done done);

    void resume(const QUrl& address);
    void redirected();
    void responseArrived();
    void bodyArrived();
    void takeLater();
    void takeSlice();
    bool bodyWaiting() const;
    void keep(const QByteArray& bytes);
    void completed();
    void deliver(Result result);
    void touch();

    Done m_done;
    Timing m_timing;
    QNetworkReply* m_task = nullptr; // the running attempt
    QUrl m_taskAddress;              // the address the running attempt started with
    bool m_checked = false;          // the running attempt's response passed its checks
    bool m_timedOut = false;
    bool m_cancelled = false;
    bool m_delivered = false;
    bool m_takeQueued = false;              // a slice of the body is to be taken on the next turn
    std::unique_ptr<BodyDecoder> m_decoder; // the running attempt's body came encoded
    QTimer m_idle;
    QTimer m_resource;
    QTimer m_retry;
};
