/*
 * Table-driven Qt tests for PrintJob and PhotoRequest. validate must reject a job that breaks any
 * of its limits with one fixed message and leave the job unchanged. isValid decides for each photo
 * which combinations of address, quality and preview pass. fromJson decodes without validating and
 * names the first missing or mistyped field, and toJson writes a compact form that fromJson reads
 * back to an equal job. The helpers in the anonymous namespace build a baseline photo and jobs,
 * and each data row varies them in one field.
 */
#include "core/error.h"
#include "core/printjob.h"
#include "testsupport.h"

#include <QTest>
#include <functional>

// Both types must be registered as metatypes so QTest data columns and QFETCH can carry them by
// value.
Q_DECLARE_METATYPE(PrintJob)
Q_DECLARE_METATYPE(PhotoRequest)

namespace {

// The single message validate gives for every rejected row, whatever limit was broken.
const QString invalidJob = QStringLiteral("Asıl görsel veya önizleme adresi geçersiz.");
const QString originalAddress = QStringLiteral("https://example.com/photo.jpg");
// A PNG data address, accepted as a photo's preview in isValid_data.
const QString inlinePreview = QStringLiteral("data:image/png;base64,iVBORw0KGgo=");
// A preview address of the accepted kind; an arbitrary image address on another host is refused
// (see "original, unusable preview").
const QString previewAddress = QStringLiteral("https://encrypted-tbn0.gstatic.com/images?q=tbn:abc");

// Builds the baseline valid photo with quality "original" and the example address; the preview
// defaults to absent, which is not the same as an empty string (see "original, empty preview").
PhotoRequest original(std::optional<QString> preview = std::nullopt) {
    return {originalAddress, QStringLiteral("Deniz"), QStringLiteral("original"), std::move(preview)};
}

// The braces list version, paper, count and photos in that order, the same order toJson writes
// them in.
PrintJob job(qint64 version, const QString& paper, qint64 count, const QList<PhotoRequest>& photos) {
    return {version, paper, count, photos};
}

// n copies of the baseline photo; 100 is the most validate accepts and 101 fails.
QList<PhotoRequest> originals(qsizetype n) {
    return QList<PhotoRequest>(n, original());
}

} // namespace

class PrintJobTest : public QObject {
    Q_OBJECT

private slots:
    void validate_data() {
        QTest::addColumn<PrintJob>("job");
        QTest::addColumn<QString>("message"); // empty when the job is valid
        const PhotoRequest refused{QStringLiteral("https://www.google.com/search?q=x"),
                                   {},
                                   QStringLiteral("original"),
                                   inlinePreview};
        // The valid rows sit at the limits: papers A3, A4 and A5, count 1 to 36, 1 to 100 photos,
        // and version exactly 1.
        QTest::newRow("one photo") << job(1, QStringLiteral("A4"), 4, originals(1)) << QString();
        QTest::newRow("limits A3 36 100") << job(1, QStringLiteral("A3"), 36, originals(100)) << QString();
        QTest::newRow("A5 count 1") << job(1, QStringLiteral("A5"), 1, originals(1)) << QString();
        QTest::newRow("version 2") << job(2, QStringLiteral("A4"), 4, originals(1)) << invalidJob;
        QTest::newRow("version 0") << job(0, QStringLiteral("A4"), 4, originals(1)) << invalidJob;
        QTest::newRow("no photos") << job(1, QStringLiteral("A4"), 4, {}) << invalidJob;
        QTest::newRow("101 photos") << job(1, QStringLiteral("A4"), 4, originals(101)) << invalidJob;
        QTest::newRow("count 0") << job(1, QStringLiteral("A4"), 0, originals(1)) << invalidJob;
        QTest::newRow("count 37") << job(1, QStringLiteral("A4"), 37, originals(1)) << invalidJob;
        QTest::newRow("paper Letter") << job(1, QStringLiteral("Letter"), 4, originals(1)) << invalidJob;
        // Paper names are matched exactly, so lower-case "a4" fails like an unknown paper.
        QTest::newRow("paper lower case") << job(1, QStringLiteral("a4"), 4, originals(1)) << invalidJob;
        // One refused photo among valid ones fails the whole job, so every photo is checked, not
        // only the first.
        QTest::newRow("one refused address")
            << job(1, QStringLiteral("A4"), 4, {original(), refused, original()}) << invalidJob;
        // Browsers send these characters unescaped.
        const PhotoRequest asBrowsersWrite{QStringLiteral("https://example.com/img.jpg?fit=crop|center"),
                                           {},
                                           QStringLiteral("original"),
                                           QStringLiteral("https://encrypted-tbn0.gstatic.com/images?q=a|b")};
        // A '|' left unescaped in either the address or the preview still passes.
        QTest::newRow("addresses as browsers write them")
            << job(1, QStringLiteral("A4"), 4, {original(), asBrowsersWrite}) << QString();
    }
    void validate() {
        QFETCH(PrintJob, job);
        QFETCH(QString, message);
        // Copy taken to prove that validate only checks and never changes the job, even when it
        // throws.
        const PrintJob before = job;
        // errorOf runs the call and yields the text of its error; the valid rows expect it empty.
        QCOMPARE(errorOf([&] { job.validate(); }), message);
        QCOMPARE(job, before);
    }

    void isValid_data() {
        QTest::addColumn<PhotoRequest>("photo");
        QTest::addColumn<bool>("valid");
        const QString originalWord = QStringLiteral("original");
        const QString unresolved = QStringLiteral("unresolved");
        const QString google = QStringLiteral("https://www.google.com/imgres?x=1");
        QTest::newRow("original, no preview") << original() << true;
        QTest::newRow("original, inline preview") << original(inlinePreview) << true;
        QTest::newRow("original, preview address") << original(previewAddress) << true;
        // An empty preview string is refused while an absent preview passes, so whether the
        // optional holds a value matters.
        QTest::newRow("original, empty preview") << original(QString()) << false;
        QTest::newRow("original, unusable preview")
            << original(QStringLiteral("https://example.com/t.jpg")) << false;
        QTest::newRow("original, refused address, good preview")
            << PhotoRequest{google, {}, originalWord, inlinePreview} << false;
        // Quality "original" needs a non-empty accepted address, even when the preview is good.
        QTest::newRow("original, empty address")
            << PhotoRequest{{}, {}, originalWord, inlinePreview} << false;
        // Quality words are case-sensitive.
        QTest::newRow("Original in capitals")
            << PhotoRequest{originalAddress, {}, QStringLiteral("Original"), {}} << false;
        // For "unresolved" the rule flips: the address must be empty and a usable preview is
        // required.
        QTest::newRow("unresolved, inline preview")
            << PhotoRequest{{}, {}, unresolved, inlinePreview} << true;
        QTest::newRow("unresolved, preview address")
            << PhotoRequest{{}, {}, unresolved, previewAddress} << true;
        QTest::newRow("unresolved with an address")
            << PhotoRequest{originalAddress, {}, unresolved, inlinePreview} << false;
        QTest::newRow("unresolved, no preview") << PhotoRequest{{}, {}, unresolved, {}} << false;
        // Only some data types count as usable inline previews; a BMP data address does not.
        QTest::newRow("unresolved, unusable preview")
            << PhotoRequest{{}, {}, unresolved, QStringLiteral("data:image/bmp;base64,QUJD")} << false;
        // Any quality other than the two accepted words is refused.
        QTest::newRow("other quality")
            << PhotoRequest{{}, {}, QStringLiteral("preview"), inlinePreview} << false;
    }
    void isValid() {
        QFETCH(PhotoRequest, photo);
        QFETCH(bool, valid);
        QCOMPARE(photo.isValid(), valid);
    }

    void decode_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<PrintJob>("expected");
        QTest::addColumn<QString>("message"); // decoding error, or empty
        const PrintJob one = job(1, QStringLiteral("A4"), 4, {original()});
        const QByteArray photo =
            R"({"url":"https://example.com/photo.jpg","title":"Deniz","quality":"original")";
        // Unknown keys at either level are skipped and a null preview decodes as absent, giving
        // the same job as original().
        QTest::newRow("null preview, extra keys")
            << (R"({"version":1,"paper":"A4","count":4,"extra":true,"photos":[)" + photo +
                R"(,"preview":null,"size":3}]})")
            << one << QString();
        // fromJson only decodes: a job that validate would reject comes back field for field with
        // no error.
        QTest::newRow("not validated") << QByteArray(R"({"version":9,"paper":"B5","count":99,"photos":[]})")
                                       << job(9, QStringLiteral("B5"), 99, {}) << QString();
        // A missing key is reported by name even when the photo's other fields are present; the
        // expected PrintJob here is a placeholder that decode compares only on success.
        QTest::newRow("photo without title")
            << QByteArray(
                   R"({"version":1,"paper":"A4","count":4,"photos":[{"url":"","quality":"original"}]})")
            << PrintJob{} << QStringLiteral("Kayıtta \"title\" alanı eksik.");
        QTest::newRow("version as text")
            << QByteArray(R"({"version":"1","paper":"A4","count":4,"photos":[]})") << PrintJob{}
            << QStringLiteral("Kayıttaki \"version\" alanının türü geçersiz.");
        // A JSON number with a fraction is a type error for an integer field and is not rounded.
        QTest::newRow("fractional count")
            << QByteArray(R"({"version":1,"paper":"A4","count":4.5,"photos":[]})") << PrintJob{}
            << QStringLiteral("Kayıttaki \"count\" alanının türü geçersiz.");
        // An array element that is not an object is reported under the array's own key.
        QTest::newRow("photo not an object")
            << QByteArray(R"({"version":1,"paper":"A4","count":4,"photos":[3]})") << PrintJob{}
            << QStringLiteral("Kayıttaki \"photos\" alanının türü geçersiz.");
        QTest::newRow("preview as number")
            << (R"({"version":1,"paper":"A4","count":4,"photos":[)" + photo + R"(,"preview":1}]})")
            << PrintJob{} << QStringLiteral("Kayıttaki \"preview\" alanının türü geçersiz.");
        // Fields are read in their order, so the first faulty one is named.
        QTest::newRow("version as text, photo without title")
            << QByteArray(
                   R"({"version":"1","paper":"A4","count":4,"photos":[{"url":"","quality":"original"}]})")
            << PrintJob{} << QStringLiteral("Kayıttaki \"version\" alanının türü geçersiz.");
        QTest::newRow("missing photos") << QByteArray(R"({"version":1,"paper":"A4","count":4})") << PrintJob{}
                                        << QStringLiteral("Kayıtta \"photos\" alanı eksik.");
        // Truncated text fails before any field is looked at.
        QTest::newRow("not JSON") << QByteArray("{\"version\":1,") << PrintJob{}
                                  << QStringLiteral("Kayıt geçerli bir JSON metni değil.");
    }
    void decode() {
        QFETCH(QByteArray, json);
        QFETCH(PrintJob, expected);
        QFETCH(QString, message);
        PrintJob decoded;
        // The assignment happens only if fromJson returns, so decoded stays default when it
        // throws.
        QCOMPARE(errorOf([&] { decoded = PrintJob::fromJson(json); }), message);
        // Failing rows carry a default PrintJob, so the decoded job is compared only when no error
        // was expected.
        if (message.isEmpty())
            QCOMPARE(decoded, expected);
    }

    // Keys in field order, compact, absent preview left out; reading it back gives the same job.
    void writeAndReadBack() {
        // The second photo has an empty address and a title with quotes and a newline; the third
        // has no preview at all.
        const PrintJob written =
            job(1, QStringLiteral("A5"), 2,
                {original(inlinePreview),
                 PhotoRequest{
                     {}, QStringLiteral("\"Kız\" kulesi\n"), QStringLiteral("unresolved"), previewAddress},
                 PhotoRequest{originalAddress, {}, QStringLiteral("original"), {}}});
        // In the JSON the title's quotes and newline appear as \" and \n, and the third photo
        // carries no "preview" key.
        const QByteArray expected =
            R"({"version":1,"paper":"A5","count":2,"photos":[)"
            R"({"url":"https://example.com/photo.jpg","title":"Deniz","quality":"original",)"
            R"("preview":"data:image/png;base64,iVBORw0KGgo="},)"
            "{\"url\":\"\",\"title\":\"\\\"Kız\\\" kulesi\\n\",\"quality\":\"unresolved\","
            R"("preview":"https://encrypted-tbn0.gstatic.com/images?q=tbn:abc"},)"
            R"({"url":"https://example.com/photo.jpg","title":"","quality":"original"}]})";
        QCOMPARE(written.toJson(), expected);
        QCOMPARE(PrintJob::fromJson(written.toJson()), written);
        // Reading back keeps the absent preview absent instead of turning it into an empty string,
        // which isValid would treat differently.
        QVERIFY(!PrintJob::fromJson(written.toJson()).photos.last().preview.has_value());
    }
};

QTEST_GUILESS_MAIN(PrintJobTest)
#include "tst_printjob.moc"
