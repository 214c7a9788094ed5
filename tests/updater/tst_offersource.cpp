/*
 * Tests UpdateOfferSource against a local HTTPS server whose certificate comes from a test CA.
 * Each test rewrites info.json beside the test binary to set or omit the offer address, starts a
 * short-interval source, and checks how many requests reached the server and which versions
 * reached the window. initTestCase configures the shared AutoUpdater once: it trusts the test CA
 * and records prompts instead of showing them.
 */
#include "httpsserver.h"
#include "updater/autoupdater.h"
#include "updater/offersource.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using namespace std::chrono_literals;

class OfferSourceTest : public QObject {
    Q_OBJECT

    TestCa ca;
    HttpsServer* server = nullptr;
    QStringList shown; // versions that reached the window
    // This is the info.json the tests rewrite to point the source at an offer; cleanupTestCase
    // removes it.
    QString infoPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/info.json");

    void writeInfo(const QByteArray& offerAddress) {
        QDir().mkpath(QFileInfo(infoPath).path());
        QFile info(infoPath);
        QVERIFY(info.open(QIODevice::WriteOnly));
        // Always writes version 1.5. A null offerAddress leaves the updateOfferURL key out
        // entirely; null is tested, not emptiness.
        info.write("{\"CFBundleShortVersionString\": \"1.5\"" +
                   (offerAddress.isNull() ? QByteArray() : ", \"updateOfferURL\": \"" + offerAddress + '"') + "}");
    }

    // A source started with short delays that fetches at least `rounds` times.
    void run(int rounds, std::chrono::milliseconds wait = 600ms) {
        UpdateOfferSource source;
        source.firstDelay = 0ms;
        source.interval = 150ms;
        source.start();
        // With a 150 ms interval and no first delay, the 600 ms wait allows about four fetches.
        // QTRY_VERIFY then waits further until at least rounds requests have arrived.
        QTest::qWait(int(wait.count()));
        QTRY_VERIFY(server->requested.size() >= rounds);
    }

private slots:
    void initTestCase() {
        server = new HttpsServer(ca);
        AutoUpdater& updater = AutoUpdater::shared();
        updater.extraCaCertificates = {ca.ca};
        updater.window = [this](const UpdatePrompt& prompt) {
            shown.append(prompt.version);
            // Returning false declines the offer, so only the prompt is recorded.
            return false;
        };
        server->routes["/offer.json"] = {
            "{\"available\":true,\"version\":\"2.0\",\"downloadUrl\":\"https://127.0.0.1/u.zip\",\"sha256\":\"00\"}"};
        // This record lacks the required available key.
        server->routes["/bad.json"] = {"{\"version\":\"2.0\"}"};
    }
    void init() {
        shown.clear();
        server->requested.clear();
    }
    void cleanupTestCase() {
        QFile::remove(infoPath);
        delete server;
    }

    void withoutTheKeyNothingIsFetched() {
        writeInfo(QByteArray());
        run(0);
        QVERIFY(server->requested.isEmpty());
        // The same offer over http instead of https must not be fetched either.
        writeInfo(server->url("/offer.json").replace(QStringLiteral("https:"), QStringLiteral("http:")).toUtf8());
        run(0);
        QVERIFY(server->requested.isEmpty());
    }

    void offerIsFetchedRepeatedlyAndShownOncePerVersion() {
        writeInfo(server->url("/offer.json").toUtf8());
        run(3);
        // At least three fetches of the same offer still produce a single prompt.
        QCOMPARE(shown, QStringList({QStringLiteral("2.0")}));
    }

    void failedFetchesAndBadRecordsShowNothing_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("bad-record") << QByteArray("/bad.json");
        QTest::newRow("not-found") << QByteArray("/missing.json");
    }
    void failedFetchesAndBadRecordsShowNothing() {
        QFETCH(QByteArray, path);
        writeInfo(server->url(path).toUtf8());
        run(2);
        QVERIFY(shown.isEmpty());
    }
};

QTEST_GUILESS_MAIN(OfferSourceTest)
#include "tst_offersource.moc"
