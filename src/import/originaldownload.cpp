#include "import/originaldownload.h"

#include "core/addressrules.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <zlib.h>

namespace {

constexpr qint64 byteLimit = 20'971'520;
// Bytes of the body taken in one turn of the event loop.
constexpr qint64 sliceBytes = 256 * 1024;
// Decoded bytes made in one turn, so a small encoded body never swells in one go.
constexpr qint64 decodeStep = 256 * 1024;

OriginalDownload::Timing& timing() {
    static OriginalDownload::Timing current;
    return current;
}

QString refused() {
    return QStringLiteral("Kaynak dosya alınamadı, önizlemeye yönlendirildi veya 20 MB sınırını aşıyor.");
}

std::optional<int> statusOf(const QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

// A response the session is about to follow to its new address is not the final one.
bool followedRedirect(const QNetworkReply* reply, bool isPreview) {
    const auto status = statusOf(reply);
    return !isPreview && status &&
           (*status == 301 || *status == 302 || *status == 303 || *status == 305 || *status == 307 ||
            *status == 308) &&
           reply->hasRawHeader("Location");
}

// The wait a server asks for, in seconds, when the whole header reads as a number.
std::optional<double> retryAfter(const QNetworkReply* reply) {
    if (!reply->hasRawHeader("Retry-After"))
        return std::nullopt;
    const QString value = QString::fromLatin1(reply->rawHeader("Retry-After"));
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok || value != value.trimmed())
        return std::nullopt;
    return seconds;
}

Error badEncoding() {
    return issue(QStringLiteral("Kaynak sitenin sıkıştırarak gönderdiği görsel eksik veya bozuk geldi. "
                                "Fotoğrafı tekrar gönderin veya başka bir kaynak seçin."));
}

} // namespace

// A body sent gzip or deflate encoded although it was asked for as stored, decoded a bounded
// step at a time as it comes.
class BodyDecoder {
public:
    explicit BodyDecoder(bool gzip) : m_gzip(gzip) {}
    ~BodyDecoder() {
        if (m_started)
            inflateEnd(&m_stream);
    }
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;

    // Encoded bytes still to decode, or decoded bytes still held back.
    bool pending() const { return !m_ended && (m_stream.avail_in > 0 || m_full); }

    // Takes the next encoded bytes; only when nothing is pending.
    void feed(QByteArray bytes) {
        if (bytes.isEmpty())
            return;
        if (!m_started)
            start(bytes);
        if (m_ended)
            throw badEncoding(); // bytes after the end of the stream
        m_input = std::move(bytes);
        m_stream.next_in = reinterpret_cast<Bytef*>(m_input.data());
        m_stream.avail_in = uInt(m_input.size());
    }

    // Decodes at most one step; throws when the data is not what its encoding says or the
    // decoded body would pass `limit`.
    QByteArray step(qint64 limit) {
        if (!m_started || m_ended)
            return {};
        QByteArray out(decodeStep, Qt::Uninitialized);
        m_stream.next_out = reinterpret_cast<Bytef*>(out.data());
        m_stream.avail_out = uInt(out.size());
        const int status = inflate(&m_stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            throw badEncoding();
        m_full = m_stream.avail_out == 0;
        out.resize(out.size() - qsizetype(m_stream.avail_out));
        m_total += out.size();
        if (m_total > limit)
            throw issue(QStringLiteral("Görsel 20 MB sınırını aşıyor."));
        m_ended = status == Z_STREAM_END;
        if (m_ended && m_stream.avail_in > 0)
            throw badEncoding();
        return out;
    }

    // Throws unless the whole stream arrived.
    void finish() const {
        if (m_started && !m_ended)
            throw badEncoding();
    }

private:
    void start(const QByteArray& first) {
        // "deflate" is meant as a zlib stream, but some servers send it raw.
        const auto b0 = uchar(first[0]);
        const bool zlibHeader =
            first.size() >= 2 && (b0 & 0x0f) == 8 && ((b0 << 8) | uchar(first[1])) % 31 == 0;
        const int windowBits = m_gzip ? 15 + 16 : (zlibHeader ? 15 : -15);
        if (inflateInit2(&m_stream, windowBits) != Z_OK)
            throw badEncoding();
        m_started = true;
    }

    const bool m_gzip;
    z_stream m_stream{};
    QByteArray m_input; // what m_stream reads from
    bool m_started = false;
    bool m_ended = false;
    bool m_full = false; // the last step filled its output: more may be held back
    qint64 m_total = 0;
};

std::shared_ptr<OriginalDownload> OriginalDownload::start(const QUrl& address, bool isPreview, Done done) {
    std::shared_ptr<OriginalDownload> download(new OriginalDownload(isPreview, std::move(done)),
                                               [](OriginalDownload* gone) {
                                                   gone->m_delivered = true; // nobody is listening
                                                   gone->m_done = {};
                                                   gone->cancel();
                                                   gone->deleteLater();
                                               });
    download->resume(address);
    return download;
}

OriginalDownload::OriginalDownload(bool preview, Done done)
    : isPreview(preview), m_done(std::move(done)), m_timing(timing()) {
    // Its own session: cookies only in memory, no cache, nothing shared with other downloads.
    session = new QNetworkAccessManager(this);
    session->setCookieJar(new QNetworkCookieJar(session));
    for (QTimer* timer : {&m_idle, &m_resource, &m_retry})
        timer->setSingleShot(true);
    const auto timeOut = [this] {
        m_timedOut = true;
        if (m_task)
            m_task->abort();
    };
    connect(&m_idle, &QTimer::timeout, this, timeOut);
    connect(&m_resource, &QTimer::timeout, this, timeOut);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (!m_cancelled)
            resume(m_taskAddress);
    });
}

OriginalDownload::~OriginalDownload() {
    m_delivered = true;
    if (m_task) {
        m_task->disconnect(this);
        m_task->abort();
    }
}

OriginalDownload::Timing OriginalDownload::setTiming(Timing replacement) {
    return std::exchange(timing(), std::move(replacement));
}

void OriginalDownload::cancel() {
    m_cancelled = true;
    m_retry.stop();
    if (m_task)
        m_task->abort();
}

void OriginalDownload::resume(const QUrl& address) {
    m_taskAddress = address;
    m_checked = false;
    m_timedOut = false;
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Layvo/0.2 Linux"));
    // A preview takes no detour: its redirect response is its answer and fails the checks.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         isPreview ? QNetworkRequest::ManualRedirectPolicy
                                   : QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(16);
    // A photo is compressed already: the body is asked for as it is stored.
    request.setRawHeader("Accept-Encoding", "identity");
    m_decoder.reset();
    m_task = session->get(request);
    connect(m_task, &QNetworkReply::redirected, this, &OriginalDownload::redirected);
    connect(m_task, &QNetworkReply::metaDataChanged, this, &OriginalDownload::responseArrived);
    connect(m_task, &QNetworkReply::readyRead, this, &OriginalDownload::bodyArrived);
    connect(m_task, &QNetworkReply::finished, this, &OriginalDownload::completed);
    connect(m_task, &QNetworkReply::downloadProgress, this, &OriginalDownload::touch);
    m_idle.start(m_timing.requestTimeout);
    m_resource.start(m_timing.resourceTimeout);
}

void OriginalDownload::touch() {
    m_idle.start(m_timing.requestTimeout);
}

void OriginalDownload::redirected() {
    // An original follows wherever it is sent; the final address is checked with its response.
    touch();
    m_checked = false;
    data.clear();
    m_decoder.reset();
    emit m_task->redirectAllowed();
}

void OriginalDownload::responseArrived() {
    touch();
    if (m_checked || failure || followedRedirect(m_task, isPreview))
        return;
    const QUrl address = m_task->url();
    const auto status = statusOf(m_task);
    const auto fail = [this](const QString& message) {
        failure = issue(message);
        m_task->abort();
    };
    if (pinterestAlternate && address != *pinterestAlternate)
        return fail(QStringLiteral("Pinterest orijinal dosya adresinden farklı bir adrese yönlendirdi."));
    if (!status || *status < 200 || *status > 299)
        return fail(refused());
    const QString text = address.toString(QUrl::FullyEncoded);
    if (address.isEmpty() || !(isPreview ? bool(previewDownloadURL(text)) : bool(originalURL(text))))
        return fail(refused());
    const QVariant length = m_task->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > byteLimit)
        return fail(refused());
    const QString type =
        m_task->header(QNetworkRequest::ContentTypeHeader).toString().section(u';', 0, 0).trimmed().toLower();
    if (type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml"))
        return fail(
            QStringLiteral("Kaynak site fotoğraf dosyası yerine bir web sayfası gönderdi. Görseli kaynakta "
                           "açıp kaydedebilir veya başka bir sonuç seçebilirsiniz."));
    const QString encoding = QString::fromLatin1(m_task->rawHeader("Content-Encoding")).trimmed().toLower();
    if (encoding == QLatin1String("gzip") || encoding == QLatin1String("x-gzip"))
        m_decoder = std::make_unique<BodyDecoder>(true);
    else if (encoding == QLatin1String("deflate"))
        m_decoder = std::make_unique<BodyDecoder>(false);
    else if (!encoding.isEmpty() && encoding != QLatin1String("identity"))
        return fail(QStringLiteral("Kaynak site görseli açılamayan bir sıkıştırmayla (") % encoding %
                    QStringLiteral(") gönderdi. Başka bir kaynak seçin."));
    // The whole body's room at once: growing by doubling copied megabytes in one go. Only the
    // pages written to take memory.
    data.reserve(!m_decoder && length.isValid() ? length.toLongLong() : byteLimit);
    m_checked = true;
}

void OriginalDownload::bodyArrived() {
    touch();
    if (!m_checked || failure) {
        m_task->readAll(); // not part of the final answer
        return;
    }
    takeLater();
}

// A fast server delivers megabytes between two turns of the loop: they are taken one slice per
// turn, so the window keeps up.
void OriginalDownload::takeLater() {
    if (std::exchange(m_takeQueued, true))
        return;
    QMetaObject::invokeMethod(this, &OriginalDownload::takeSlice, Qt::QueuedConnection);
}

bool OriginalDownload::bodyWaiting() const {
    return m_task && m_checked && !failure && !m_cancelled && !m_timedOut && m_task->isReadable() &&
           m_task->error() == QNetworkReply::NoError &&
           (m_task->bytesAvailable() > 0 || (m_decoder && m_decoder->pending()));
}

void OriginalDownload::takeSlice() {
    m_takeQueued = false;
    if (!bodyWaiting())
        return;
    QNetworkReply* task = m_task;
    try {
        if (!m_decoder) {
            keep(task->read(sliceBytes));
        } else {
            if (!m_decoder->pending())
                m_decoder->feed(task->read(sliceBytes));
            keep(m_decoder->step(byteLimit));
        }
    } catch (const Error& error) {
        failure = error;
        task->abort();
        if (m_task == task && task->isFinished())
            completed(); // it had finished already: no second end comes
        return;
    }
    if (bodyWaiting())
        takeLater();
    else if (task->isFinished())
        completed();
}

void OriginalDownload::keep(const QByteArray& bytes) {
    if (data.size() + bytes.size() > byteLimit)
        throw issue(QStringLiteral("Görsel 20 MB sınırını aşıyor."));
    data.append(bytes);
}

void OriginalDownload::completed() {
    // The end waits for the body still held by the transfer.
    if (bodyWaiting()) {
        takeLater();
        return;
    }
    QNetworkReply* task = std::exchange(m_task, nullptr);
    if (!task)
        return;
    task->disconnect(this);
    task->deleteLater();
    m_idle.stop();
    m_resource.stop();
    if (m_decoder && m_checked && !failure && task->error() == QNetworkReply::NoError) {
        try {
            m_decoder->finish();
        } catch (const Error& error) {
            failure = error;
        }
    }
    const auto status = statusOf(task);
    const bool redirectedAway = task->url() != m_taskAddress;

    if (!m_cancelled && status == 403 && !pinterestAlternate && !redirectedAway) {
        if (const auto alternate = pinterestOriginalPNG(m_taskAddress.toString(QUrl::FullyEncoded))) {
            pinterestAlternate = *alternate;
            data.clear();
            failure.reset();
            resume(*alternate);
            return;
        }
    }
    if (!m_cancelled && status && (*status == 502 || *status == 503 || *status == 504 || *status == 429) &&
        retryCount < 2) {
        const double wait = retryAfter(task).value_or(2.0 * double(retryCount + 1));
        if (wait <= 15) {
            ++retryCount;
            data.clear();
            failure.reset();
            const double seconds = std::max(wait, 1.0);
            m_retry.start(m_timing.retryDelay ? m_timing.retryDelay(seconds)
                                              : int(std::lround(seconds * 1000)));
            return;
        }
    }
    if (status == 403)
        failure =
            issue(QStringLiteral("Kaynak site indirme isteğini reddetti (403). Fotoğrafı kaynak sitede "
                                 "açabiliyorsanız kaydedip Fotoğraf ekle ile içe aktarın veya başka bir "
                                 "kaynak seçin."));
    else if (status == 429)
        failure = issue(QStringLiteral("Kaynak site indirmeyi geçici olarak sınırladı. Biraz bekleyip bu "
                                       "fotoğrafı tekrar gönderin."));

    if (failure)
        return deliver(*failure);
    if (m_timedOut)
        return deliver(issue(QStringLiteral("İstek zaman aşımına uğradı.")));
    if (m_cancelled)
        return deliver(issue(QStringLiteral("İndirme iptal edildi.")));
    if (task->error() != QNetworkReply::NoError)
        return deliver(Error(QStringLiteral("QNetworkReply"), task->error(), task->errorString()));
    deliver(std::exchange(data, {}));
}

void OriginalDownload::deliver(Result result) {
    if (std::exchange(m_delivered, true))
        return;
    // Always on a later turn of the main thread's loop, never from inside the network code.
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result)] {
            // The owner may let go of this download from inside its callback.
            if (Done done = std::exchange(m_done, {}))
                done(result);
        },
        Qt::QueuedConnection);
}
