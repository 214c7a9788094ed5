/*
 * Tests OriginalDownload through TestProxy, which speaks TLS as every listed host on 127.0.0.1.
 * Each test fills the proxy's routes by "host/path", runs one download to its result, and compares
 * the result's summary, the addresses asked in order, and the retry waits that the injected timing
 * recorded. initTestCase must run first: it makes the certificate, installs the proxy and swaps in
 * a timing whose waits are recorded and shortened; cleanupTestCase puts both back. init empties
 * requests, routes and waits, so each row starts from nothing.
 */
#include "testproxy.h"

#include "import/originaldownload.h"

#include <QTest>
#include <zlib.h>

namespace {

// One shared text for many failures: a 404, a declared length over the cap, a redirect to a
// refused host, a refused preview redirect and retries that run out all end in it.
const QString refused =
    QStringLiteral("Kaynak dosya alınamadı, önizlemeye yönlendirildi veya 20 MB sınırını aşıyor.");
const QString webPage =
    QStringLiteral("Kaynak site fotoğraf dosyası yerine bir web sayfası gönderdi. Görseli kaynakta "
                   "açıp kaydedebilir veya başka bir sonuç seçebilirsiniz.");
const QString forbidden =
    QStringLiteral("Kaynak site indirme isteğini reddetti (403). Fotoğrafı kaynak sitede "
                   "açabiliyorsanız kaydedip Fotoğraf ekle ile içe aktarın veya başka bir "
                   "kaynak seçin.");
const QString limited =
    QStringLiteral("Kaynak site indirmeyi geçici olarak sınırladı. Biraz bekleyip bu fotoğrafı "
                   "tekrar gönderin.");
// The JPEG and PNG addresses differ only in their extension; rows that give the JPEG a 403 expect
// the PNG address to be asked next.
const QString pinJpeg =
    QStringLiteral("i.pinimg.com/originals/ab/cd/ef/0123456789abcdef0123456789abcdef.jpg");
const QString pinPng = QStringLiteral("i.pinimg.com/originals/ab/cd/ef/0123456789abcdef0123456789abcdef.png");
// Asked with preview set to true, unlike the other addresses.
const QString thumbnail = QStringLiteral("encrypted-tbn0.gstatic.com/images");

// The default body has nine bytes, so a row that gets it expects "bytes:9".
ProxyReply image(const QByteArray& body = "JPEGBYTES") {
    return {200, {{"Content-Type", "image/jpeg"}}, body};
}
// The body "no" is never expected as bytes: every status row must end in an error or a retry.
ProxyReply status(int code, QList<std::pair<QByteArray, QByteArray>> headers = {}) {
    return {code, std::move(headers), "no"};
}
ProxyReply redirect(const QString& to) {
    return {302, {{"Location", QStringLiteral("https://%1").arg(to).toLatin1()}}, {}};
}

// `body` as a server sends it with Content-Encoding `encoding` ("gzip", or "deflate": a zlib stream).
ProxyReply encoded(const QByteArray& body, const QByteArray& encoding) {
    // The whole body is compressed in one deflate call with Z_FINISH; deflateBound gives an output
    // size large enough for that, and the array is then cut to total_out.
    z_stream stream{};
    // A windowBits of 15 + 16 makes zlib write a gzip header and trailer; 15 alone writes a zlib
    // stream, which is what "deflate" means here.
    deflateInit2(&stream, 9, Z_DEFLATED, encoding == "gzip" ? 15 + 16 : 15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(body.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return {200, {{"Content-Type", "image/jpeg"}, {"Content-Encoding", encoding}}, out};
}

// The text of a result: the bytes' length as "bytes:<n>", or the error's description.
QString summary(const OriginalDownload::Result& result) {
    // Only the byte count is kept, so rows compare lengths, not contents.
    if (const auto* bytes = std::get_if<QByteArray>(&result))
        return QStringLiteral("bytes:%1").arg(bytes->size());
    return std::get<Error>(result).description();
}

} // namespace

using Routes = QHash<QString, QList<ProxyReply>>;
// Lets the routes table be a column of a data table and be fetched with QFETCH.
Q_DECLARE_METATYPE(Routes)

class DownloadTest : public QObject {
    Q_OBJECT
    TestProxy proxy;
    // Filled by the timing function set in initTestCase, one entry per wait asked for.
    QList<double> waits; // retry waits asked for, in seconds
    OriginalDownload::Timing previousTiming;

    // Runs one download to its result and checks that exactly one arrives.
    QString fetch(const QString& address, bool preview) {
        // Every result is collected rather than only the first, so a second delivery shows up as
        // "several results".
        QList<OriginalDownload::Result> results;
        auto download =
            OriginalDownload::start(QUrl(QStringLiteral("https://") + address), preview,
                                    [&](const OriginalDownload::Result& result) { results.append(result); });
        // The download handle stays alive until fetch returns; letting it go earlier would end the
        // download without a result.
        if (!QTest::qWaitFor([&] { return !results.isEmpty(); }, 20000))
            return QStringLiteral("no result");
        // A short extra wait gives a wrong second result the chance to arrive before the count is
        // checked.
        QTest::qWait(30);
        return results.size() == 1 ? summary(results[0]) : QStringLiteral("several results");
    }

private slots:
    void initTestCase() {
        // The server certificate names these hosts, so a request to any other host fails the
        // certificate check.
        QVERIFY(proxy.prepare({QStringLiteral("photos.example.com"), QStringLiteral("cdn.example.net"),
                               QStringLiteral("i.pinimg.com"), QStringLiteral("encrypted-tbn0.gstatic.com"),
                               QStringLiteral("www.google.com")}));
        proxy.install();
        // Waits of seconds pass in hundredths; a silent server is given up after 3 s.
        previousTiming = OriginalDownload::setTiming({3000, 30000, [this](double seconds) {
                                                          waits.append(seconds);
                                                          return int(seconds * 10);
                                                      }});
    }
    void cleanupTestCase() {
        // The timing saved at the start goes back, and the proxy is removed from the application.
        OriginalDownload::setTiming(previousTiming);
        TestProxy::uninstall();
    }
    void init() {
        proxy.requests.clear();
        proxy.routes.clear();
        waits.clear();
    }

    void answers_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<Routes>("routes");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("asked");
        const QString photo = QStringLiteral("photos.example.com/a.jpg");
        const QString moved = QStringLiteral("cdn.example.net/b.jpg");
        // 20'971'520 is 20 × 1024 × 1024, the cap; a body of exactly this size must be accepted.
        QByteArray capacity(20'971'520, 'x');
        // One byte over the cap and sent without Content-Length, so only counting the body as it
        // arrives can find the excess.
        ProxyReply undeclared = image(QByteArray(20'971'521, 'x'));
        undeclared.declareLength = false;
        // The body is nine bytes, but the header alone claims one byte over the cap; declareLength
        // is off, so the proxy adds no Content-Length of its own and the claim stands.
        ProxyReply declaredTooLong = image();
        declaredTooLong.declareLength = false;
        declaredTooLong.headers.append(std::pair<QByteArray, QByteArray>("Content-Length", "20971521"));
        QTest::newRow("image") << photo << false << Routes{{photo, {image()}}} << QStringLiteral("bytes:9")
                               << QStringList{photo};
        QTest::newRow("original-follows-redirect")
            << photo << false << Routes{{photo, {redirect(moved)}}, {moved, {image("MOVED")}}}
            << QStringLiteral("bytes:5") << QStringList{photo, moved};
        // The redirect target is still asked, as the expected addresses show, yet its image is
        // refused.
        QTest::newRow("original-redirect-to-refused-host")
            << photo << false
            << Routes{{photo, {redirect(QStringLiteral("www.google.com/x.jpg"))}},
                      {QStringLiteral("www.google.com/x.jpg"), {image()}}}
            << refused << QStringList{photo, QStringLiteral("www.google.com/x.jpg")};
        // A preview does not follow a redirect: only the thumbnail is asked.
        QTest::newRow("preview-refuses-redirect")
            << thumbnail << true << Routes{{thumbnail, {redirect(moved)}}, {moved, {image()}}} << refused
            << QStringList{thumbnail};
        QTest::newRow("preview") << thumbnail << true << Routes{{thumbnail, {image("THUMB")}}}
                                 << QStringLiteral("bytes:5") << QStringList{thumbnail};
        QTest::newRow("web-page")
            << photo << false
            << Routes{{photo, {{200, {{"Content-Type", "text/html; charset=utf-8"}}, "<html>"}}}} << webPage
            << QStringList{photo};
        QTest::newRow("not-found") << photo << false << Routes{{photo, {status(404)}}} << refused
                                   << QStringList{photo};
        QTest::newRow("declared-one-byte-over")
            << photo << false << Routes{{photo, {declaredTooLong}}} << refused << QStringList{photo};
        // Compare with the next row: at the cap the bytes are kept, one byte over gives the size
        // message.
        QTest::newRow("exactly-the-cap") << photo << false << Routes{{photo, {image(capacity)}}}
                                         << QStringLiteral("bytes:20971520") << QStringList{photo};
        QTest::newRow("undeclared-body-over-the-cap")
            << photo << false << Routes{{photo, {undeclared}}}
            << QStringLiteral("Görsel 20 MB sınırını aşıyor.") << QStringList{photo};
        // The proxy sends pieces of 64 KiB as chunks and ends with the zero-length chunk.
        ProxyReply inChunks = image(capacity);
        inChunks.chunked = true;
        QTest::newRow("chunked-to-the-cap") << photo << false << Routes{{photo, {inChunks}}}
                                            << QStringLiteral("bytes:20971520") << QStringList{photo};
        // The two trailing true values are declareLength and silent: the request is taken but
        // never answered, so the 3000 ms limit ends it.
        QTest::newRow("never-answers")
            << photo << false << Routes{{photo, {ProxyReply{200, {}, {}, true, true}}}}
            << QStringLiteral("İstek zaman aşımına uğradı.") << QStringList{photo};
        QTest::newRow("png-twin-after-403")
            << pinJpeg << false << Routes{{pinJpeg, {status(403)}}, {pinPng, {image("PNG")}}}
            << QStringLiteral("bytes:3") << QStringList{pinJpeg, pinPng};
        QTest::newRow("png-twin-refused-too")
            << pinJpeg << false << Routes{{pinJpeg, {status(403)}}, {pinPng, {status(403)}}} << forbidden
            << QStringList{pinJpeg, pinPng};
        // Even a redirect from the PNG twin is asked, then refused with its own message.
        QTest::newRow("png-twin-sent-elsewhere")
            << pinJpeg << false
            << Routes{{pinJpeg, {status(403)}}, {pinPng, {redirect(moved)}}, {moved, {image()}}}
            << QStringLiteral("Pinterest orijinal dosya adresinden farklı bir adrese yönlendirdi.")
            << QStringList{pinJpeg, pinPng, moved};
        // Asked for as stored, a body that comes encoded anyway is decoded within the cap.
        const QByteArray nineteenMiB(19 * 1024 * 1024, '\0');
        ProxyReply cutShort = encoded("JPEGBYTES", "gzip");
        // Removing six bytes leaves the gzip trailer (CRC and length, eight bytes) incomplete.
        cutShort.body.chop(6);
        const QString badEncoding =
            QStringLiteral("Kaynak sitenin sıkıştırarak gönderdiği görsel eksik veya bozuk geldi. Fotoğrafı "
                           "tekrar gönderin veya başka bir kaynak seçin.");
        QTest::newRow("gzip-19-MiB") << photo << false << Routes{{photo, {encoded(nineteenMiB, "gzip")}}}
                                     << QStringLiteral("bytes:19922944") << QStringList{photo};
        QTest::newRow("deflate") << photo << false << Routes{{photo, {encoded("JPEGBYTES", "deflate")}}}
                                 << QStringLiteral("bytes:9") << QStringList{photo};
        QTest::newRow("gzip-decoded-over-the-cap")
            << photo << false << Routes{{photo, {encoded(QByteArray(20'971'521, 'x'), "gzip")}}}
            << QStringLiteral("Görsel 20 MB sınırını aşıyor.") << QStringList{photo};
        QTest::newRow("gzip-cut-short")
            << photo << false << Routes{{photo, {cutShort}}} << badEncoding << QStringList{photo};
        // Declared as gzip, but the body is the raw bytes.
        QTest::newRow("gzip-not-gzip")
            << photo << false
            << Routes{{photo,
                       {{200, {{"Content-Type", "image/jpeg"}, {"Content-Encoding", "gzip"}}, "JPEGBYTES"}}}}
            << badEncoding << QStringList{photo};
        QTest::newRow("unknown-encoding")
            << photo << false
            << Routes{{photo,
                       {{200, {{"Content-Type", "image/jpeg"}, {"Content-Encoding", "br"}}, "JPEGBYTES"}}}}
            << QStringLiteral("Kaynak site görseli açılamayan bir sıkıştırmayla (br) gönderdi. Başka bir "
                              "kaynak seçin.")
            << QStringList{photo};
        QTest::newRow("403-without-twin")
            << photo << false << Routes{{photo, {status(403)}}} << forbidden << QStringList{photo};
    }
    void answers() {
        QFETCH(QString, address);
        QFETCH(bool, preview);
        QFETCH(Routes, routes);
        QFETCH(QString, result);
        QFETCH(QStringList, asked);
        // The rows' routes replace the whole table, so no route from an earlier row remains.
        proxy.routes = routes;
        QCOMPARE(fetch(address, preview), result);
        QCOMPARE(proxy.paths(), asked);
        // Every request, redirects and PNG twins included, must carry this user agent and ask for
        // the body as stored.
        for (const ProxyRequest& request : std::as_const(proxy.requests)) {
            QCOMPARE(request.userAgent, QByteArray("Layvo/0.2 Linux"));
            QCOMPARE(request.acceptEncoding, QByteArray("identity"));
        }
    }

    void retries_data() {
        QTest::addColumn<QList<ProxyReply>>("replies");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QList<double>>("waited");
        const auto after = [](const QByteArray& value) { return status(503, {{"Retry-After", value}}); };
        // Retry-After of 3 is waited for as given, and the second reply succeeds.
        QTest::newRow("retry-after-3")
            << QList<ProxyReply>{after("3"), image()} << QStringLiteral("bytes:9") << QList<double>{3};
        // With Retry-After 30 no wait is asked and only the first request is made.
        QTest::newRow("retry-after-30")
            << QList<ProxyReply>{after("30"), image()} << refused << QList<double>{};
        QTest::newRow("retry-after-0")
            << QList<ProxyReply>{after("0"), image()} << QStringLiteral("bytes:9") << QList<double>{1};
        // A date in Retry-After gives a 2 s wait.
        QTest::newRow("retry-after-date")
            << QList<ProxyReply>{after("Wed, 21 Oct 2026 07:28:00 GMT"), image()} << QStringLiteral("bytes:9")
            << QList<double>{2};
        // The single 503 repeats for every request: waits of 2 and then 4, three requests, then
        // refusal.
        QTest::newRow("no-header-three-times")
            << QList<ProxyReply>{status(503)} << refused << QList<double>{2, 4};
        QTest::newRow("bad-gateway-then-image") << QList<ProxyReply>{status(502), status(504), image()}
                                                << QStringLiteral("bytes:9") << QList<double>{2, 4};
        QTest::newRow("429-twice") << QList<ProxyReply>{status(429), status(429), image()}
                                   << QStringLiteral("bytes:9") << QList<double>{2, 4};
        QTest::newRow("429-persists") << QList<ProxyReply>{status(429)} << limited << QList<double>{2, 4};
    }
    void retries() {
        QFETCH(QList<ProxyReply>, replies);
        QFETCH(QString, result);
        QFETCH(QList<double>, waited);
        const QString photo = QStringLiteral("photos.example.com/busy.jpg");
        proxy.routes[photo] = replies;
        QCOMPARE(fetch(photo, false), result);
        QCOMPARE(waits, waited);
        // Each wait is followed by one more request, on top of the first one.
        QCOMPARE(proxy.requests.size(), waited.size() + 1);
    }

    void retriesAreSharedWithThePngTwin() {
        proxy.routes[pinJpeg] = {status(403)};
        proxy.routes[pinPng] = {status(503)};
        // The PNG twin gets the first request plus two retries, and then the refusal text.
        QCOMPARE(fetch(pinJpeg, false), refused);
        QCOMPARE(proxy.paths(), (QStringList{pinJpeg, pinPng, pinPng, pinPng}));
    }

    void cancelling() {
        const QString photo = QStringLiteral("photos.example.com/slow.jpg");
        // Silent: the request is taken but never answered, so the download stays running until it
        // is cancelled.
        proxy.routes[photo] = {ProxyReply{200, {}, {}, true, true}};
        QList<OriginalDownload::Result> results;
        auto download =
            OriginalDownload::start(QUrl(QStringLiteral("https://") + photo), false,
                                    [&](const OriginalDownload::Result& result) { results.append(result); });
        QTRY_COMPARE(proxy.requests.size(), 1);
        download->cancel();
        // Checked straight after cancel(): a callback called from inside cancel() would already
        // have filled the list.
        QVERIFY(results.isEmpty()); // delivered on a later turn, never from inside cancel
        QTRY_COMPARE(results.size(), 1);
        QVERIFY(std::holds_alternative<Error>(results[0]));
        // Longer than the interval it took the result to arrive, so a second result would show up
        // here.
        QTest::qWait(600);
        QCOMPARE(results.size(), 1);

        // A download waiting for its retry starts nothing more and says nothing.
        results.clear();
        proxy.requests.clear();
        // A Retry-After of 15 is recorded as 15 and passes as 150, less than the 300 waited below,
        // so a retry that was not stopped would have been asked by then.
        proxy.routes[photo] = {status(503, {{"Retry-After", "15"}})};
        download =
            OriginalDownload::start(QUrl(QStringLiteral("https://") + photo), false,
                                    [&](const OriginalDownload::Result& result) { results.append(result); });
        QTRY_COMPARE(waits.size(), 1);
        download->cancel();
        QTest::qWait(300);
        QVERIFY(results.isEmpty());
        QCOMPARE(proxy.requests.size(), 1);

        // Letting go of a running download ends it without a result.
        proxy.routes[photo] = {ProxyReply{200, {}, {}, true, true}};
        download =
            OriginalDownload::start(QUrl(QStringLiteral("https://") + photo), false,
                                    [&](const OriginalDownload::Result& result) { results.append(result); });
        // The 503 attempt above is still counted, so the silent request is the second.
        QTRY_COMPARE(proxy.requests.size(), 2);
        // Destroying the handle, without calling cancel(), must also end the download with no
        // result.
        download.reset();
        QTest::qWait(600);
        QVERIFY(results.isEmpty());
    }
};

QTEST_MAIN(DownloadTest)
#include "tst_download.moc"
