#include "import/originaldownload.h"

#include "core/addressrules.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr qint64 byteLimit = 20'971'520;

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

} // namespace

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
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Layvo/0.2 Mac"));
    // A preview takes no detour: its redirect response is its answer and fails the checks.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         isPreview ? QNetworkRequest::ManualRedirectPolicy
                                   : QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(16);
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
    m_checked = true;
}

void OriginalDownload::bodyArrived() {
    touch();
    keepBody(m_task);
}

void OriginalDownload::keepBody(QNetworkReply* task) {
    const QByteArray chunk = task->readAll();
    if (!m_checked || failure)
        return; // not part of the final answer
    if (data.size() + chunk.size() > byteLimit) {
        failure = issue(QStringLiteral("Görsel 20 MB sınırını aşıyor."));
        task->abort();
        return;
    }
    data.append(chunk);
}

void OriginalDownload::completed() {
    QNetworkReply* task = std::exchange(m_task, nullptr);
    if (!task)
        return;
    task->disconnect(this);
    task->deleteLater();
    m_idle.stop();
    m_resource.stop();
    if (task->isReadable())
        keepBody(task);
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
