#pragma once

#include "updater/updateoffers.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;

// Looks for update offers at the address that share/info.json names under "updateOfferURL":
// shortly after start-up and then every six hours. Without that key it never fetches. A failed
// fetch or a bad record only leaves a debug line. The authorities of a private update server
// ("updateCaCertificates") are trusted from start-up on, for every connection. Main thread.
class UpdateOfferSource : public QObject {
    Q_OBJECT

public:
    explicit UpdateOfferSource(QObject* parent = nullptr);

    UpdateOffers offers; // the one receiver of offers in this process

    void start();
    void fetch();

    std::chrono::milliseconds firstDelay{std::chrono::seconds(3)};
    std::chrono::milliseconds interval{std::chrono::hours(6)};
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};

private:
    void received(const QByteArray& record);

    QUrl m_address;
    QTimer m_timer;
    QNetworkAccessManager* m_network = nullptr;
    bool m_showing = false; // an offer is on screen; the next one waits for the next round
};
