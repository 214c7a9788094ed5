/*
 * Checks the address rules in data-driven Qt tests. Each _data slot builds named rows of input
 * text and the expected outcome, and the slot of the same name fetches a row, calls the rule and
 * compares. Four rules are covered: decoding an inline base64 preview image, accepting a preview
 * download address, accepting an original-image address, and deriving a PNG twin of a Pinterest
 * original. An empty or false expectation means the rule must refuse the text, so the presence of
 * a result is compared first and its value only when one is expected.
 */
#include "core/addressrules.h"

#include <QTest>

namespace {

// Thirty-two hex digits naming the file in the Pinterest paths below; the 31-digit row shows that
// the length must be exact.
const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef");
// Hosts used to build addresses. The preview rule accepts addresses on either host, while the
// original rule refuses the thumbnail host.
const QString pinterest = QStringLiteral("https://i.pinimg.com");
const QString thumbnail = QStringLiteral("https://encrypted-tbn0.gstatic.com");

// Appends dataLength copies of 'A' to the prefix. 'A' is the base64 digit for six zero bits, so
// the data decodes to zero bytes, three for every four digits.
QString withData(const char* prefix, qsizetype dataLength) {
    return QString::fromLatin1(prefix) + QString(dataLength, u'A');
}

} // namespace

class AddressRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Accepted inputs are PNG, JPEG (spelt jpeg or jpg), WebP, GIF and AVIF data addresses. SVG
    // and BMP are refused, as is anything other than the prefix, the base64 marker, one comma and
    // an unbroken run of digits.
    void previewData_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes"); // empty when refused
        const QByteArray abc("abc");
        // YWJj is the base64 of abc. The whole prefix, the base64 marker included, is matched
        // whatever its case.
        QTest::newRow("png in capitals") << QStringLiteral("DATA:IMAGE/PNG;BASE64,YWJj") << abc;
        QTest::newRow("jpeg") << QStringLiteral("data:image/jpeg;base64,YWJj") << abc;
        QTest::newRow("jpg") << QStringLiteral("data:image/jpg;base64,YWJj") << abc;
        QTest::newRow("webp, padded") << QStringLiteral("data:image/webp;base64,YWI=") << QByteArray("ab");
        QTest::newRow("gif") << QStringLiteral("data:image/gif;base64,YWJj") << abc;
        QTest::newRow("avif") << QStringLiteral("data:image/avif;base64,YWJj") << abc;
        QTest::newRow("svg") << QStringLiteral("data:image/svg+xml;base64,YWJj") << QByteArray();
        QTest::newRow("bmp") << QStringLiteral("data:image/bmp;base64,YWJj") << QByteArray();
        QTest::newRow("no base64 marker") << QStringLiteral("data:image/png,YWJj") << QByteArray();
        QTest::newRow("no comma") << QStringLiteral("data:image/png;base64") << QByteArray();
        // The prefix must start the text: a leading space is refused, not trimmed.
        QTest::newRow("text before prefix") << QStringLiteral(" data:image/png;base64,YWJj") << QByteArray();
        // Whitespace inside the data is refused rather than skipped, as is a second comma.
        QTest::newRow("line break in data")
            << QStringLiteral("data:image/png;base64,YWJj\nYWJj") << QByteArray();
        QTest::newRow("space in data") << QStringLiteral("data:image/png;base64,YWJj YWJj") << QByteArray();
        QTest::newRow("second comma") << QStringLiteral("data:image/png;base64,YWJj,YWJj") << QByteArray();
        // An empty data part yields no bytes, which this table counts as refusal.
        QTest::newRow("decodes to nothing") << QStringLiteral("data:image/png;base64,") << QByteArray();
        // Padding in the middle of a group fails the strict decode.
        QTest::newRow("broken padding") << QStringLiteral("data:image/png;base64,YW=j") << QByteArray();
        // Qt's strict decoder takes an unpadded last group, so only the length decides these two.
        QTest::newRow("750000 bytes")
            << withData("data:image/png;base64,", 750'000 - 22) << QByteArray((750'000 - 22) * 3 / 4, '\0');
        // The whole text is measured, prefix included. The 22-character prefix plus 749978 digits
        // makes 750000, which is accepted and decodes to 187494 full groups (562482 bytes) plus
        // one byte from the two-digit tail, that is 562483. One digit more makes 750001, which is
        // refused.
        QTest::newRow("750001 bytes") << withData("data:image/png;base64,", 750'001 - 22) << QByteArray();
    }
    // A row whose expected bytes are empty must get no value at all, so an empty successful decode
    // would fail here.
    void previewData() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // The global-scope qualifier picks the free function, since this slot has the same name.
        // The other test slots rely on the same qualifier.
        const auto decoded = ::previewData(text);
        QCOMPARE(decoded.has_value(), !bytes.isEmpty());
        // The value is read only when present, because dereferencing an empty optional is
        // undefined.
        if (decoded)
            QCOMPARE(*decoded, bytes);
    }

    // Accepted inputs are https addresses on a numbered encrypted-tbn host of gstatic.com whose
    // path is exactly /images, and Pinterest sized-image addresses. Host case does not matter and
    // a trailing dot is allowed. The scheme must be lower-case https, with no port and no user
    // info, even empty.
    void previewDownloadURL_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Three two-hex-digit folders followed by the 32-digit hash, the layout that every
        // Pinterest row shares.
        const QString pinPath = QStringLiteral("/aa/0f/9c/") + hash;
        QTest::newRow("thumbnail with query") << thumbnail + QStringLiteral("/images?q=tbn:ANd9Gc") << true;
        QTest::newRow("thumbnail with fragment") << thumbnail + QStringLiteral("/images#top") << true;
        QTest::newRow("other numbered host")
            << QStringLiteral("https://encrypted-tbn3.gstatic.com/images?q=1") << true;
        QTest::newRow("host in capitals")
            << QStringLiteral("https://ENCRYPTED-TBN1.GSTATIC.COM/images") << true;
        QTest::newRow("host with its trailing dot")
            << QStringLiteral("https://encrypted-tbn0.gstatic.com./images?q=1") << true;
        // The path is judged decoded, so %67 counts as g and the path matches /images.
        QTest::newRow("encoded path") << thumbnail + QStringLiteral("/ima%67es?q=1") << true;
        QTest::newRow("http") << QStringLiteral("http://encrypted-tbn0.gstatic.com/images?q=1") << false;
        QTest::newRow("scheme in capitals")
            << QStringLiteral("HTTPS://encrypted-tbn0.gstatic.com/images") << false;
        QTest::newRow("port") << QStringLiteral("https://encrypted-tbn0.gstatic.com:443/images") << false;
        QTest::newRow("user") << QStringLiteral("https://u@encrypted-tbn0.gstatic.com/images") << false;
        QTest::newRow("password") << QStringLiteral("https://:p@encrypted-tbn0.gstatic.com/images") << false;
        QTest::newRow("empty user info")
            << QStringLiteral("https://@encrypted-tbn0.gstatic.com/images") << false;
        // The path must be /images exactly: a trailing slash or a shorter name is refused.
        QTest::newRow("slash after images") << thumbnail + QStringLiteral("/images/") << false;
        QTest::newRow("other path") << thumbnail + QStringLiteral("/image") << false;
        QTest::newRow("unnumbered host")
            << QStringLiteral("https://encrypted-tbn.gstatic.com/images") << false;
        // The host must equal a numbered thumbnail host, not merely begin with one.
        QTest::newRow("numbered host elsewhere")
            << QStringLiteral("https://encrypted-tbn0.gstatic.com.example.net/images") << false;
        QTest::newRow("other host") << QStringLiteral("https://example.com/images") << false;
        QTest::newRow("no host") << QStringLiteral("https:///images") << false;
        // A space is not among the characters the rules escape, so this text is refused.
        QTest::newRow("not an address") << thumbnail + QStringLiteral("/images?q=a b") << false;
        // The size folder is digits and an x, optionally followed by more digits. Folders with one
        // or five digits are refused, as are the originals folder, a 31-digit name and the bmp
        // extension.
        QTest::newRow("pinterest 236x jpg")
            << pinterest + QStringLiteral("/236x") + pinPath + QStringLiteral(".jpg") << true;
        QTest::newRow("pinterest 736x1104 png, query")
            << pinterest + QStringLiteral("/736x1104") + pinPath + QStringLiteral(".png?x=1") << true;
        // The scheme here is lower-case, while host, size folder, hex digits and extension are
        // capitals, and the address is still accepted.
        QTest::newRow("pinterest capitals") << QStringLiteral("https://I.PINIMG.COM/236X/AA/0F/9C/") +
                                                   hash.toUpper() + QStringLiteral(".JPEG")
                                            << true;
        QTest::newRow("pinterest host with its trailing dot")
            << QStringLiteral("https://i.pinimg.com./236x") + pinPath + QStringLiteral(".jpg") << true;
        QTest::newRow("pinterest originals")
            << pinterest + QStringLiteral("/originals") + pinPath + QStringLiteral(".jpg") << false;
        QTest::newRow("pinterest size 0x")
            << pinterest + QStringLiteral("/0x") + pinPath + QStringLiteral(".jpg") << false;
        QTest::newRow("pinterest size one digit")
            << pinterest + QStringLiteral("/5x") + pinPath + QStringLiteral(".jpg") << false;
        QTest::newRow("pinterest size five digits")
            << pinterest + QStringLiteral("/23600x") + pinPath + QStringLiteral(".jpg") << false;
        QTest::newRow("pinterest bmp")
            << pinterest + QStringLiteral("/236x") + pinPath + QStringLiteral(".bmp") << false;
        QTest::newRow("pinterest short name")
            << pinterest + QStringLiteral("/236x/aa/0f/9c/") + hash.left(31) + QStringLiteral(".jpg")
            << false;
        // Pinterest paths count only on the Pinterest host.
        QTest::newRow("pinterest path on thumbnail host")
            << thumbnail + QStringLiteral("/236x") + pinPath + QStringLiteral(".jpg") << false;
    }
    // An accepted address comes back equal to the same text parsed by QUrl in strict mode.
    void previewDownloadURL() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const auto url = ::previewDownloadURL(text);
        QCOMPARE(url.has_value(), accepted);
        if (accepted)
            QCOMPARE(*url, QUrl(text, QUrl::StrictMode));
    }

    // Accepted inputs are http and https addresses with a host and no user info, with port, query
    // and fragment allowed. Addresses on google, gstatic.com and googleusercontent.com hosts and
    // their subdomains are refused, whatever the country suffix or case.
    void originalURL_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << QStringLiteral("https://example.com/a.jpg") << true;
        QTest::newRow("http, query, fragment") << QStringLiteral("http://example.com/a.jpg?x=1#y") << true;
        QTest::newRow("scheme in capitals") << QStringLiteral("HTTPS://Example.com/a.jpg") << true;
        QTest::newRow("port") << QStringLiteral("https://example.com:8443/a.jpg") << true;
        QTest::newRow("pinterest original")
            << pinterest + QStringLiteral("/originals/aa/bb/cc/") + hash + QStringLiteral(".jpg") << true;
        // Matching is by whole host labels: notgoogle.com, mygstatic.com and
        // xgoogleusercontent.com are other hosts and are accepted.
        QTest::newRow("ends in google letters") << QStringLiteral("https://notgoogle.com/a.jpg") << true;
        QTest::newRow("ends in gstatic letters") << QStringLiteral("https://mygstatic.com/a.jpg") << true;
        QTest::newRow("ends in user-content letters")
            << QStringLiteral("https://xgoogleusercontent.com/a.jpg") << true;
        QTest::newRow("user") << QStringLiteral("https://user@example.com/a.jpg") << false;
        QTest::newRow("password") << QStringLiteral("https://:secret@example.com/a.jpg") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://example.com/a.jpg") << false;
        QTest::newRow("no scheme") << QStringLiteral("//example.com/a.jpg") << false;
        QTest::newRow("no host") << QStringLiteral("https:///a.jpg") << false;
        // Empty text is refused.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("engine web") << QStringLiteral("https://google.com/a.jpg") << false;
        // Country and two-part suffixes such as .com.tr and .co.uk are refused like the bare
        // google.com.
        QTest::newRow("engine country") << QStringLiteral("https://www.google.com.tr/imgres?x=1") << false;
        QTest::newRow("engine two-part suffix")
            << QStringLiteral("https://images.google.co.uk/a.jpg") << false;
        QTest::newRow("engine in capitals") << QStringLiteral("https://WWW.GOOGLE.DE/a.jpg") << false;
        QTest::newRow("static content") << QStringLiteral("https://gstatic.com/a.jpg") << false;
        QTest::newRow("thumbnail host") << thumbnail + QStringLiteral("/images?q=1") << false;
        QTest::newRow("user content") << QStringLiteral("https://lh3.googleusercontent.com/a.jpg") << false;
        // A trailing dot names the same host.
        QTest::newRow("thumbnail host, trailing dot")
            << QStringLiteral("https://encrypted-tbn0.gstatic.com./images?q=1") << false;
        QTest::newRow("user content, trailing dot")
            << QStringLiteral("https://lh3.googleusercontent.com./a.jpg") << false;
        QTest::newRow("engine web, trailing dot") << QStringLiteral("https://www.google.com./a.jpg") << false;
        // The trailing dot alone never causes refusal; only the host it names decides.
        QTest::newRow("other host, trailing dot") << QStringLiteral("https://example.com./a.jpg") << true;
        // Browsers escape these themselves, so they stay refused as written.
        QTest::newRow("space") << QStringLiteral("https://example.com/a b.jpg") << false;
        QTest::newRow("quote") << QStringLiteral("https://example.com/a\"b.jpg") << false;
        QTest::newRow("angle brackets") << QStringLiteral("https://example.com/<a>.jpg") << false;
        // A pipe in the host is refused, unlike a pipe in path, query or fragment, which is
        // escaped.
        QTest::newRow("pipe in host") << QStringLiteral("https://exa|mple.com/a.jpg") << false;
        // A backslash before @ in the authority is refused, unlike a backslash in the query, which
        // the next table shows escaped as %5C.
        QTest::newRow("backslash before user info")
            << QStringLiteral("https://example.com\\@evil.example/a.jpg") << false;
    }
    // Follows the same pattern as previewDownloadURL: presence first, then the strict-mode parse
    // of the text.
    void originalURL() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const auto url = ::originalURL(text);
        QCOMPARE(url.has_value(), accepted);
        if (accepted)
            QCOMPARE(*url, QUrl(text, QUrl::StrictMode));
    }

    // Browsers send some characters unescaped that an address must carry escaped; the rules read
    // them escaped and check everything else as usual.
    void addressesAsBrowsersWriteThem_data() {
        QTest::addColumn<bool>("preview"); // which rule: preview address, else original
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        const QString site = QStringLiteral("https://example.com");
        QTest::newRow("pipe in path")
            << false << site + QStringLiteral("/a|b.jpg") << site + QStringLiteral("/a%7Cb.jpg");
        QTest::newRow("caret in path")
            << false << site + QStringLiteral("/a^b.jpg") << site + QStringLiteral("/a%5Eb.jpg");
        QTest::newRow("pipe in query") << false << site + QStringLiteral("/img.jpg?fit=crop|center")
                                       << site + QStringLiteral("/img.jpg?fit=crop%7Ccenter");
        QTest::newRow("braces in query") << false << site + QStringLiteral("/a.jpg?size={large}")
                                         << site + QStringLiteral("/a.jpg?size=%7Blarge%7D");
        QTest::newRow("backquote and backslash in query") << false << site + QStringLiteral("/a.jpg?q=`x\\y`")
                                                          << site + QStringLiteral("/a.jpg?q=%60x%5Cy%60");
        QTest::newRow("pipe in fragment")
            << false << site + QStringLiteral("/a.jpg#x|y") << site + QStringLiteral("/a.jpg#x%7Cy");
        // A percent sign not followed by two hex digits becomes %25. Valid escapes such as %7C and
        // %25 are kept as written, not escaped twice.
        QTest::newRow("lone percent")
            << false << site + QStringLiteral("/100%.jpg") << site + QStringLiteral("/100%25.jpg");
        QTest::newRow("percent before one hex digit") << false << site + QStringLiteral("/a%4.jpg?x=%zz")
                                                      << site + QStringLiteral("/a%254.jpg?x=%25zz");
        QTest::newRow("escapes kept")
            << false << site + QStringLiteral("/a%7Cb%25.jpg") << site + QStringLiteral("/a%7Cb%25.jpg");
        // The preview rule escapes the same way before its own host and path checks.
        QTest::newRow("thumbnail, pipe in query") << true << thumbnail + QStringLiteral("/images?q=tbn:a|b")
                                                  << thumbnail + QStringLiteral("/images?q=tbn:a%7Cb");
    }
    void addressesAsBrowsersWriteThem() {
        QFETCH(bool, preview);
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        // The row's flag picks the rule. Every row here must be accepted before its escaping is
        // compared.
        const auto url = preview ? ::previewDownloadURL(text) : ::originalURL(text);
        QVERIFY(url);
        // FullyEncoded shows every escape, so the comparison sees %7C rather than a decoded pipe.
        QCOMPARE(url->toString(QUrl::FullyEncoded), escaped);
    }

    // A twin exists only for lower-case https on lower-case i.pinimg.com (a trailing dot allowed),
    // with no port or user info, an originals path, a jpg or jpeg extension in any case, and no
    // query or fragment.
    void pinterestOriginalPNG_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("png"); // empty when there is no twin
        const QString folder = pinterest + QStringLiteral("/originals/aa/bb/cc/") + hash;
        QTest::newRow("jpeg") << folder + QStringLiteral(".jpeg") << folder + QStringLiteral(".png");
        QTest::newRow("jpg") << folder + QStringLiteral(".jpg") << folder + QStringLiteral(".png");
        // The twin keeps capital folders and hash but writes .png in lower case.
        QTest::newRow("capital hex and extension")
            << pinterest + QStringLiteral("/originals/AA/BB/CC/") + hash.toUpper() + QStringLiteral(".JPG")
            << pinterest + QStringLiteral("/originals/AA/BB/CC/") + hash.toUpper() + QStringLiteral(".png");
        // Only the extension changes; the address keeps its escapes and its host's trailing dot.
        QTest::newRow("escaped folders")
            << pinterest + QStringLiteral("/originals%2Faa%2Fbb%2Fcc%2F") + hash + QStringLiteral(".jpg")
            << pinterest + QStringLiteral("/originals%2Faa%2Fbb%2Fcc%2F") + hash + QStringLiteral(".png");
        QTest::newRow("host with its trailing dot")
            << QStringLiteral("https://i.pinimg.com./originals/aa/bb/cc/") + hash + QStringLiteral(".jpg")
            << QStringLiteral("https://i.pinimg.com./originals/aa/bb/cc/") + hash + QStringLiteral(".png");
        QTest::newRow("query") << folder + QStringLiteral(".jpg?x=1") << QString();
        // Even an empty query, a bare question mark, prevents a twin.
        QTest::newRow("empty query") << folder + QStringLiteral(".jpg?") << QString();
        QTest::newRow("fragment") << folder + QStringLiteral(".jpg#x") << QString();
        QTest::newRow("http") << QStringLiteral("http://i.pinimg.com/originals/aa/bb/cc/") + hash +
                                     QStringLiteral(".jpg")
                              << QString();
        QTest::newRow("scheme in capitals")
            << QStringLiteral("HTTPS://i.pinimg.com/originals/aa/bb/cc/") + hash + QStringLiteral(".jpg")
            << QString();
        // Unlike the preview rule, capitals in the host are refused here.
        QTest::newRow("host in capitals")
            << QStringLiteral("https://I.PINIMG.COM/originals/aa/bb/cc/") + hash + QStringLiteral(".jpg")
            << QString();
        QTest::newRow("port") << QStringLiteral("https://i.pinimg.com:443/originals/aa/bb/cc/") + hash +
                                     QStringLiteral(".jpg")
                              << QString();
        QTest::newRow("user") << QStringLiteral("https://u@i.pinimg.com/originals/aa/bb/cc/") + hash +
                                     QStringLiteral(".jpg")
                              << QString();
        QTest::newRow("other host") << QStringLiteral("https://example.com/originals/aa/bb/cc/") + hash +
                                           QStringLiteral(".jpg")
                                    << QString();
        QTest::newRow("size folder") << pinterest + QStringLiteral("/736x/aa/bb/cc/") + hash +
                                            QStringLiteral(".jpg")
                                     << QString();
        // An address that already ends in .png gets no twin.
        QTest::newRow("already png") << folder + QStringLiteral(".png") << QString();
    }
    void pinterestOriginalPNG() {
        QFETCH(QString, text);
        QFETCH(QString, png);
        const auto twin = ::pinterestOriginalPNG(text);
        QCOMPARE(twin.has_value(), !png.isEmpty());
        // toString keeps the %2F escapes of the escaped-folders row, so the twin is compared as
        // written.
        if (twin)
            QCOMPARE(twin->toString(), png);
    }
};

// Runs without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(AddressRulesTest)
#include "tst_addressrules.moc"
