/*
 * Fetches an update offer record over HTTPS on a timer and hands it to offers. start reads the
 * address, creates the network manager and schedules a first fetch after firstDelay, after which
 * the timer repeats every interval. Each reply is parsed in received, whose prompt blocks while
 * m_showing holds back later rounds.
 */
#include "updater/offersource.h"

#include "core/supportfolder.h"
#include "updater/autoupdater.h"

#include <QJsonValue>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

Q_LOGGING_CATEGORY(offerLog, "vellumo.updater.offers")

namespace {

constexpr qint64 recordLimit = 1 << 20; // an offer record is a few hundred bytes

} // namespace

UpdateOfferSource::UpdateOfferSource(QObject* parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &UpdateOfferSource::fetch);
}

void UpdateOfferSource::start() {
    const QJsonValue key = applicationInfo(QStringLiteral("updateOfferURL"));
    // A missing or non-string key leaves m_network null, so every later fetch returns at once.
    if (!key.isString())
        return;
    const QString text = key.toString();
    m_address = QUrl(text, QUrl::StrictMode);
    // The text itself must begin with lowercase "https:"; a valid address that starts any other
    // way is dropped.
    if (!m_address.isValid() || !text.startsWith(QLatin1String("https:"))) {
        qCDebug(offerLog) << "not an https address of an offer record:" << text;
        m_address.clear();
        return;
    }
    m_network = new QNetworkAccessManager(this);
    QTimer::singleShot(firstDelay, this, [this] {
        fetch();
        m_timer.start(interval);
    });
}

void UpdateOfferSource::fetch() {
    // The update prompt blocks inside received, so a timer tick during it lands here with
    // m_showing set and skips that round.
    if (!m_network || m_showing)
        return;
    QNetworkRequest request(m_address);
    request.setTransferTimeout(int(requestTimeout.count()));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!AutoUpdater::shared().extraCaCertificates.isEmpty())
        tls.addCaCertificates(AutoUpdater::shared().extraCaCertificates);
    request.setSslConfiguration(tls);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        // Aborting ends the reply with an error, so the finished handler logs it and drops the
        // oversized record.
        if (reply->bytesAvailable() > recordLimit)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qCDebug(offerLog) << "offer fetch failed:" << reply->errorString();
            return;
        }
        const QByteArray record = reply->readAll();
        // Shown from a fresh turn of the loop, not from inside the network reply.
        QTimer::singleShot(0, this, [this, record] { received(record); });
    });
}

void UpdateOfferSource::received(const QByteArray& record) {
    std::optional<UpdatePayload> payload;
    try {
        payload = UpdatePayload::fromJson(record);
    } catch (const Error& error) {
        qCDebug(offerLog) << "bad offer record:" << error.description();
        return;
    }
    m_showing = true;
    offers.handleUpdateIfNeeded(payload);
    m_showing = false;
}
