/*
 * Checks ProjectManifest's validation rules, its JSON encoding and decoding, and its fingerprint
 * with data-driven Qt tests. Each validation row builds a manifest of N distinct photos with
 * manifestWith, applies a Mutation and expects validate() and encoded() to fail with the same
 * first message, or with none. Decoding rows start from the JSON of fullManifest(), change it, and
 * compare the result with a manifest changed the same way. Several rows break two rules at once,
 * which fixes the order in which rule groups are checked: list rules, then settings, then each
 * photo record, then its frame.
 */
#include "testsupport.h"
#include "core/error.h"
#include "core/jsonread.h"
#include "store/manifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>

using Mutation = std::function<void(ProjectManifest&)>;
using JsonMutation = std::function<void(QJsonObject&)>;
// Registering both function types as metatypes lets a lambda travel in a QTest data column and be
// copied back out by QFETCH.
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(JsonMutation)

namespace {

// Expected for the manifest-wide rules the rows exercise: version, title length, selected, page,
// photo count, and duplicate ids or asset names.
const QString listMessage = QStringLiteral("Proje biçimi veya fotoğraf listesi geçersiz.");
// Expected when one photo record fails: its asset name, title, zoom or turns.
const QString photoMessage = QStringLiteral("Projedeki fotoğraf kaydı geçersiz.");
// Expected only for a photo's optional frame rectangle; record rules on the same photo are
// reported before it.
const QString frameMessage = QStringLiteral("Projedeki fotoğraf ölçüleri geçersiz.");
// Expected when a page setting is refused, here an unknown paper name, while the list rules hold;
// it is reported before any photo error.
const QString settingsMessage = QStringLiteral("Projedeki sayfa ayarları geçersiz.");

// A name-based version 5 UUID from the null namespace and the decimal text of i, so idFor(7) is
// the same value on every call and fullManifest() can be rebuilt and compared byte for byte.
QUuid idFor(int i) {
    return QUuid::createUuidV5(QUuid(), QString::number(i));
}

// Every photo gets its own id, title and asset name, so the manifest validates until a row spoils
// it. For count 3 the assets are 0.image, 1.image and 2.image with order 0 to 2; selected is 0, or
// -1 when there are no photos.
ProjectManifest manifestWith(int count) {
    ProjectManifest m{.title = QStringLiteral("Sipariş"), .selected = count > 0 ? 0 : -1};
    for (int i = 0; i < count; ++i)
        m.photos.append(StoredPhoto{.id = idFor(i),
                                    .title = QStringLiteral("Foto %1").arg(i),
                                    .asset = QStringLiteral("%1.image").arg(i),
                                    .zoom = 1,
                                    .order = i});
    return m;
}

// Parses the bytes into an object with jsonread::object and builds the manifest from it; either
// step may throw, and errorOf turns that into its message.
ProjectManifest decoded(const QByteArray& bytes) {
    return ProjectManifest::fromJson(jsonread::object(bytes));
}

// Every optional present and doubles that a careless encoder would round.
ProjectManifest fullManifest() {
    ProjectManifest m = manifestWith(2);
    m.version = 2;
    m.title = QStringLiteral("İş 👍🏽");
    // 1/3 and 5e-324, the smallest subnormal double, survive only if every significant digit or
    // the exponent is written; 9999.999999999998 differs from 10000 only in its last digits.
    m.photos[0].frame = StoredRect(1.0 / 3, 5e-324, 9999.999999999998, 1e-7);
    // The sum is 0.30000000000000004, not 0.3, so an encoder printing fewer digits would decode a
    // different zoom.
    m.photos[0].zoom = 0.1 + 0.2;
    m.photos[0].turns = 3;
    // The two extremes of qint64 check that order is written as an exact integer; the maximum,
    // 2^63 - 1, has no exact double.
    m.photos[0].order = std::numeric_limits<qint64>::min();
    m.photos[0].copyGroup = idFor(7);
    m.photos[0].fitEntireImage = true;
    m.photos[0].scanEnhance = false;
    m.photos[1].order = std::numeric_limits<qint64>::max();
    // selected 1 and page 3 stay in range for two photos, so the whole manifest still validates
    // and encodes.
    m.selected = 1;
    m.page = 3;
    return m;
}

} // namespace

// Each slot named X_data fills a table, and QTest runs X once per row; every body builds its own
// manifest, so rows cannot affect one another.
class ManifestTest : public QObject {
    Q_OBJECT

private slots:
    // A row gives the photo count, the mutation and the first message expected; ok is the empty
    // string that errorOf returns when nothing throws.
    void validation_data() {
        QTest::addColumn<int>("photos");
        QTest::addColumn<Mutation>("mutate");
        QTest::addColumn<QString>("message");
        const auto ok = QString();
        // rect and photo always edit photos[0], so rows using them need at least one photo.
        const auto rect = [](double x, double y, double w, double h) {
            return Mutation([=](ProjectManifest& m) { m.photos[0].frame = StoredRect(x, y, w, h); });
        };
        const auto photo = [](std::function<void(StoredPhoto&)> f) {
            return Mutation([f](ProjectManifest& m) { f(m.photos[0]); });
        };
        // A pointer to a qint64 member lets one helper set selected, page or version.
        const auto set = [](qint64 ProjectManifest::*field, qint64 value) {
            return Mutation([=](ProjectManifest& m) { m.*field = value; });
        };

        // With no photos, selected may be -1 or 0 but not 1; with three photos, 2 passes while 3
        // and -2 are refused.
        QTest::newRow("empty, selected -1") << 0 << set(&ProjectManifest::selected, -1) << ok;
        QTest::newRow("empty, selected 0") << 0 << set(&ProjectManifest::selected, 0) << ok;
        QTest::newRow("empty, selected 1") << 0 << set(&ProjectManifest::selected, 1) << listMessage;
        QTest::newRow("3 photos, selected 2") << 3 << set(&ProjectManifest::selected, 2) << ok;
        QTest::newRow("3 photos, selected 3") << 3 << set(&ProjectManifest::selected, 3) << listMessage;
        QTest::newRow("3 photos, selected -2") << 3 << set(&ProjectManifest::selected, -2) << listMessage;
        // page is accepted at 100 and refused at 101 and -1; version passes at 2 and fails at 0
        // and 3.
        QTest::newRow("page 100") << 1 << set(&ProjectManifest::page, 100) << ok;
        QTest::newRow("page 101") << 1 << set(&ProjectManifest::page, 101) << listMessage;
        QTest::newRow("page -1") << 1 << set(&ProjectManifest::page, -1) << listMessage;
        QTest::newRow("version 2") << 1 << set(&ProjectManifest::version, 2) << ok;
        QTest::newRow("version 0") << 1 << set(&ProjectManifest::version, 0) << listMessage;
        QTest::newRow("version 3") << 1 << set(&ProjectManifest::version, 3) << listMessage;
        // Combining accents: 400 code units, 200 characters.
        QTest::newRow("title 200 characters")
            << 1 << Mutation([](ProjectManifest& m) { m.title = QStringLiteral("e\u0301").repeated(200); })
            << ok;
        // Beside the 200-character row above, this puts the title limit between 200 and 201
        // characters, not code points: 400 code points passed there.
        QTest::newRow("title 201 characters")
            << 1 << Mutation([](ProjectManifest& m) { m.title = QStringLiteral("a").repeated(201); })
            << listMessage;
        // An empty title passes validation.
        QTest::newRow("empty title") << 1 << Mutation([](ProjectManifest& m) { m.title.clear(); }) << ok;
        // Only the count differs between these two rows, so 100 photos is the most a manifest may
        // hold.
        QTest::newRow("100 photos") << 100 << Mutation([](ProjectManifest&) {}) << ok;
        QTest::newRow("101 photos") << 101 << Mutation([](ProjectManifest&) {}) << listMessage;
        // A repeated id or a repeated asset name fails the list rules.
        QTest::newRow("same id") << 2 << Mutation([](ProjectManifest& m) { m.photos[1].id = m.photos[0].id; })
                                 << listMessage;
        QTest::newRow("same asset") << 2 << Mutation([](ProjectManifest& m) {
            m.photos[1].asset = m.photos[0].asset;
        }) << listMessage;
        // Asset names are compared case by case, so 0.image and 0.IMAGE may stand together.
        QTest::newRow("assets differing in case")
            << 2 << Mutation([](ProjectManifest& m) { m.photos[1].asset = m.photos[0].asset.toUpper(); })
            << ok;
        // Each of these rows breaks two rule groups and expects the earlier group's message: list
        // rules come before settings, and settings before photo records.
        QTest::newRow("list rules before settings") << 1 << Mutation([](ProjectManifest& m) {
            m.version = 0;
            m.settings.paper = QStringLiteral("B5");
        }) << listMessage;
        QTest::newRow("settings before photos") << 1 << Mutation([](ProjectManifest& m) {
            m.settings.paper = QStringLiteral("B5");
            m.photos[0].zoom = 0;
        }) << settingsMessage;
        // A photo width of 4.99 is refused with its own message rather than settingsMessage, even
        // with no photos at all.
        QTest::newRow("settings error unchanged")
            << 0 << Mutation([](ProjectManifest& m) { m.settings.photoWidth = 4.99; })
            << QStringLiteral("Fotoğraf ölçüsü 0,5–42 cm arasında olmalı.");

        const auto asset = [&](const QString& name) {
            return photo([name](StoredPhoto& p) { p.asset = name; });
        };
        // The asset-name limit lies between 99 and 100 characters; 99 letters of two UTF-8 bytes
        // each pass, so it is not a 99-byte limit.
        QTest::newRow("asset 99 characters") << 1 << asset(QStringLiteral("ş").repeated(99)) << ok;
        QTest::newRow("asset 100 characters")
            << 1 << asset(QStringLiteral("a").repeated(100)) << photoMessage;
        // An empty name, . or .., and any name holding a slash or backslash are refused, while two
        // leading dots inside a longer name pass.
        QTest::newRow("asset empty") << 1 << asset(QString()) << photoMessage;
        QTest::newRow("asset .") << 1 << asset(QStringLiteral(".")) << photoMessage;
        QTest::newRow("asset ..") << 1 << asset(QStringLiteral("..")) << photoMessage;
        QTest::newRow("asset with slash") << 1 << asset(QStringLiteral("a/b.png")) << photoMessage;
        QTest::newRow("asset with backslash") << 1 << asset(QStringLiteral("a\\b.png")) << photoMessage;
        QTest::newRow("asset beginning with ..") << 1 << asset(QStringLiteral("..a.png")) << ok;
        // The system cuts a name at U+0000, and the file-name encoding turns a lone surrogate
        // into "?": either way two different names would share one file.
        const QString cut = QStringLiteral("a.jpg") + QChar(0) + QStringLiteral("x");
        const auto lone = [](char16_t surrogate) -> QString {
            return QStringLiteral("a") + QChar(surrogate) + QStringLiteral(".jpg");
        };
        // A name with an embedded U+0000 fails on its own. In the pair row the two strings differ,
        // so the duplicate check does not fire, and it is photo 1's record that fails.
        QTest::newRow("asset holding U+0000") << 1 << asset(cut) << photoMessage;
        QTest::newRow("assets equal up to U+0000") << 2 << Mutation([cut](ProjectManifest& m) {
            m.photos[0].asset = QStringLiteral("a.jpg");
            m.photos[1].asset = cut;
        }) << photoMessage;
        // A lone low surrogate is refused; in the pair row a?.jpg is a valid name and the lone
        // high surrogate on photo 1 is what fails.
        QTest::newRow("asset holding a lone surrogate") << 1 << asset(lone(0xDC00)) << photoMessage;
        QTest::newRow("assets differing in a lone surrogate") << 2 << Mutation([lone](ProjectManifest& m) {
            m.photos[0].asset = QStringLiteral("a?.jpg");
            m.photos[1].asset = lone(0xD800);
        }) << photoMessage;
        // A proper surrogate pair, an emoji with a skin-tone modifier, is an allowed name.
        QTest::newRow("asset holding a surrogate pair") << 1 << asset(QStringLiteral("a👍🏽.jpg")) << ok;
        // The photo title limit is 1000 characters, counted as for the manifest title: 1000 of
        // these emoji, four UTF-16 units each, pass, while 1001 letters fail.
        QTest::newRow("photo title 1000")
            << 1 << photo([](StoredPhoto& p) { p.title = QStringLiteral("👍🏽").repeated(1000); }) << ok;
        QTest::newRow("photo title 1001")
            << 1 << photo([](StoredPhoto& p) { p.title = QStringLiteral("x").repeated(1001); })
            << photoMessage;

        // zoom must be a finite number above 0 and below 10000: 9999.5 passes, 10000 fails.
        const auto zoom = [&](double z) { return photo([z](StoredPhoto& p) { p.zoom = z; }); };
        QTest::newRow("zoom 0") << 1 << zoom(0) << photoMessage;
        QTest::newRow("zoom -1") << 1 << zoom(-1) << photoMessage;
        QTest::newRow("zoom infinite") << 1 << zoom(qInf()) << photoMessage;
        QTest::newRow("zoom NaN") << 1 << zoom(qQNaN()) << photoMessage;
        QTest::newRow("zoom 10000") << 1 << zoom(10000) << photoMessage;
        QTest::newRow("zoom 9999.5") << 1 << zoom(9999.5) << ok;
        // turns passes at 3 and fails at 4 and -1.
        QTest::newRow("turns 3") << 1 << photo([](StoredPhoto& p) { p.turns = 3; }) << ok;
        QTest::newRow("turns 4") << 1 << photo([](StoredPhoto& p) { p.turns = 4; }) << photoMessage;
        QTest::newRow("turns -1") << 1 << photo([](StoredPhoto& p) { p.turns = -1; }) << photoMessage;

        // A 0.1 by 0.1 frame at the origin passes; a negative x, a zero width, a negative height,
        // a y of 10000 and a NaN width each fail.
        QTest::newRow("frame at origin") << 1 << rect(0, 0, 0.1, 0.1) << ok;
        QTest::newRow("frame x -0.5") << 1 << rect(-0.5, 0, 10, 10) << frameMessage;
        QTest::newRow("frame width 0") << 1 << rect(0, 0, 0, 10) << frameMessage;
        QTest::newRow("frame height -1") << 1 << rect(0, 0, 10, -1) << frameMessage;
        QTest::newRow("frame y 10000") << 1 << rect(0, 10000, 10, 10) << frameMessage;
        QTest::newRow("frame width NaN") << 1 << rect(0, 0, qQNaN(), 10) << frameMessage;
        // Record rules run before the frame check on the same photo, and photos are checked in
        // list order, so photo 0's zero-sized frame is reported before photo 1's zero zoom.
        QTest::newRow("record rules before frame") << 1 << photo([](StoredPhoto& p) {
            p.title = QStringLiteral("x").repeated(1001);
            p.frame = StoredRect(-1, 0, 1, 1);
        }) << photoMessage;
        QTest::newRow("photos in list order") << 2 << Mutation([](ProjectManifest& m) {
            m.photos[0].frame = StoredRect(0, 0, 0, 0);
            m.photos[1].zoom = 0;
        }) << frameMessage;
    }
    // Running both calls on the same mutated manifest checks that encoded() fails with the first
    // error validate() gives, and succeeds wherever validate() does.
    void validation() {
        QFETCH(int, photos);
        QFETCH(Mutation, mutate);
        QFETCH(QString, message);
        ProjectManifest m = manifestWith(photos);
        mutate(m);
        QCOMPARE(errorOf([&] { m.validate(); }), message);
        QCOMPARE(errorOf([&] { m.encoded(); }), message);
    }

    // A QRectF with negative size is normalised: x 31.5 + (-30) gives 1.5, y 42 + (-40) gives 2,
    // and the size becomes 30 by 40.
    void rectFromRectangle_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("stored");
        QTest::newRow("plain") << QRectF(1.5, 2, 30, 40) << QRectF(1.5, 2, 30, 40);
        QTest::newRow("negative size") << QRectF(31.5, 42, -30, -40) << QRectF(1.5, 2, 30, 40);
    }
    void rectFromRectangle() {
        QFETCH(QRectF, rect);
        QFETCH(QRectF, stored);
        const StoredRect r(rect);
        // Both sides are rebuilt as StoredRect so the check uses StoredRect's own equality rather
        // than QRectF's fuzzy comparison.
        QCOMPARE(StoredRect(r.x, r.y, r.width, r.height),
                 StoredRect(stored.x(), stored.y(), stored.width(), stored.height()));
    }

    // The expected bytes fix the encoded form: compact JSON, keys sorted at every level, UUIDs in
    // upper case without braces, the shortest decimal for each double (0.1, 3, 4.5), and the
    // default page settings written out.
    void encodingIsCanonical() {
        ProjectManifest m = manifestWith(1);
        m.photos[0].id = QUuid(QStringLiteral("0b5f3a2e-9c1d-4e8f-a6b7-c8d9e0f1a2b3"));
        m.photos[0].frame = StoredRect(0.1, 2, 3, 4.5);
        m.photos[0].zoom = 1.25;
        m.photos[0].turns = 1;
        m.photos[0].order = -2;
        m.photos[0].copyGroup = QUuid(QStringLiteral("ffffffff-0000-4000-8000-00000000abcd"));
        m.photos[0].fitEntireImage = true;
        m.photos[0].scanEnhance = false;
        m.title = QStringLiteral("İş");
        m.version = 2;
        const QByteArray expected =
            R"({"page":0,"photos":[{"asset":"0.image","copyGroup":"FFFFFFFF-0000-4000-8000-00000000ABCD",)"
            R"("fitEntireImage":true,"frame":{"height":4.5,"width":3,"x":0.1,"y":2},)"
            R"("id":"0B5F3A2E-9C1D-4E8F-A6B7-C8D9E0F1A2B3","order":-2,"scanEnhance":false,"title":"Foto 0",)"
            R"("turns":1,"zoom":1.25}],"selected":0,"settings":{"aspect":0,"count":4,"gap":3,)"
            R"("horizontal":false,"margin":8,"paper":"A4"},"title":"İş","version":2})";
        QCOMPARE(m.encoded(), expected);
    }

    // Absent optional photo fields are left out, not written as null, and the text opens with
    // page, the first key in sorted order.
    void encodingOmitsAbsentOptionals() {
        const QByteArray bytes = manifestWith(2).encoded();
        QVERIFY(bytes.startsWith(R"({"page":)"));
        for (const char* key : {"\"frame\"", "\"copyGroup\"", "\"fitEntireImage\"", "\"scanEnhance\""})
            QVERIFY2(!bytes.contains(key), key);
    }

    // Decoding the bytes must give an equal manifest whose encoding is the same bytes again, and a
    // fresh fullManifest() must encode identically, so ids, 64-bit orders and every double
    // survive.
    void encodingRoundTripsExactly() {
        const ProjectManifest m = fullManifest();
        const QByteArray bytes = m.encoded();
        const ProjectManifest back = decoded(bytes);
        QCOMPARE(back, m);
        QCOMPARE(back.encoded(), bytes);
        QCOMPARE(fullManifest().encoded(), bytes);

        // Equal values, different bits: still the same bytes.
        ProjectManifest negativeZero = m;
        // frame is present in fullManifest(), so -> can reach x directly.
        negativeZero.photos[0].frame->x = -0.0;
        ProjectManifest positiveZero = m;
        positiveZero.photos[0].frame->x = 0.0;
        QCOMPARE(negativeZero.encoded(), positiveZero.encoded());
    }

    // The fingerprint is 32 bytes. It ignores selected and page, changes when one zoom moves by
    // 0.0001, and throws the photo message for an invalid record.
    void fingerprint() {
        const ProjectManifest m = fullManifest();
        const QByteArray print = m.fingerprint();
        QCOMPARE(print.size(), 32);

        ProjectManifest moved = m;
        moved.selected = -1;
        moved.page = 101; // out of range, but not part of the fingerprint
        QCOMPARE(moved.fingerprint(), print);

        ProjectManifest zoomed = m;
        zoomed.photos[1].zoom = 1.0001;
        QVERIFY(zoomed.fingerprint() != print);

        ProjectManifest invalid = m;
        invalid.photos[1].turns = 4;
        QCOMPARE(errorOf([&] { invalid.fingerprint(); }), photoMessage);
    }

    // photo() sets one key on the first photo object. QJsonObject and QJsonArray hold values, so
    // each level is read out, changed and written back.
    void decoding_data() {
        QTest::addColumn<JsonMutation>("mutate");
        QTest::addColumn<Mutation>("expected"); // applied to the original; unused when decoding fails
        QTest::addColumn<bool>("decodes");
        const auto photo = [](const QString& key, const QJsonValue& value) {
            return JsonMutation([=](QJsonObject& o) {
                QJsonArray photos = o.value(QStringLiteral("photos")).toArray();
                QJsonObject first = photos.at(0).toObject();
                first.insert(key, value);
                photos.replace(0, first);
                o.insert(QStringLiteral("photos"), photos);
            });
        };
        const Mutation same = [](ProjectManifest&) {};
        // A successful row compares the decoded manifest with fullManifest() after the Mutation; a
        // failing row passes same, since its expected manifest is never used.
        QTest::newRow("unchanged") << JsonMutation([](QJsonObject&) {}) << same << true;
        QTest::newRow("unknown keys ignored")
            << JsonMutation([](QJsonObject& o) { o.insert(QStringLiteral("extra"), 1); }) << same << true;
        // UUID text is accepted in lower case, though encoding writes upper case.
        QTest::newRow("lower-case UUIDs") << JsonMutation([&](QJsonObject& o) {
            photo(QStringLiteral("id"), jsonread::uuidText(idFor(0)).toLower())(o);
            photo(QStringLiteral("copyGroup"), jsonread::uuidText(idFor(7)).toLower())(o);
        }) << same << true;
        // Each optional key given as JSON null decodes as if it were missing.
        QTest::newRow("null optionals read as absent") << JsonMutation([&](QJsonObject& o) {
            for (const char* key : {"frame", "copyGroup", "fitEntireImage", "scanEnhance"})
                photo(QString::fromLatin1(key), QJsonValue::Null)(o);
        }) << Mutation([](ProjectManifest& m) {
            StoredPhoto& p = m.photos[0];
            p.frame.reset();
            p.copyGroup.reset();
            p.fitEntireImage.reset();
            p.scanEnhance.reset();
        }) << true;
        // An Undefined value removes the key; any other value replaces it.
        const auto top = [](const QString& key, const QJsonValue& value) {
            return JsonMutation([=](QJsonObject& o) {
                if (value.isUndefined())
                    o.remove(key);
                else
                    o.insert(key, value);
            });
        };
        const QJsonValue removed(QJsonValue::Undefined);
        // Required keys must be present, non-null and of the right JSON type; a version given as
        // text is refused even when the text is a valid number.
        QTest::newRow("without selected") << top(QStringLiteral("selected"), removed) << same << false;
        QTest::newRow("null page") << top(QStringLiteral("page"), QJsonValue::Null) << same << false;
        QTest::newRow("version as text")
            << top(QStringLiteral("version"), QStringLiteral("1")) << same << false;
        QTest::newRow("photos not objects") << top(QStringLiteral("photos"), QJsonArray{1}) << same << false;
        QTest::newRow("settings without aspect") << JsonMutation([](QJsonObject& o) {
            QJsonObject settings = o.value(QStringLiteral("settings")).toObject();
            settings.remove(QStringLiteral("aspect"));
            o.insert(QStringLiteral("settings"), settings);
        }) << same << false;
        // Integer fields must hold whole numbers within 64 bits: 1.5 turns and an order of 1e300
        // are refused.
        QTest::newRow("turns 1.5") << photo(QStringLiteral("turns"), 1.5) << same << false;
        QTest::newRow("order 1e300") << photo(QStringLiteral("order"), 1e300) << same << false;
        QTest::newRow("zoom as text") << photo(QStringLiteral("zoom"), QStringLiteral("1")) << same << false;
        QTest::newRow("id not a UUID")
            << photo(QStringLiteral("id"), QStringLiteral("photo-1")) << same << false;
        QTest::newRow("copyGroup not a UUID")
            << photo(QStringLiteral("copyGroup"), QStringLiteral("x")) << same << false;
        // A frame must carry all four of x, y, width and height.
        QTest::newRow("frame without height")
            << photo(QStringLiteral("frame"), QJsonObject{{QStringLiteral("x"), 0},
                                                          {QStringLiteral("y"), 0},
                                                          {QStringLiteral("width"), 1}})
            << same << false;
        // Booleans must be JSON true or false; the number 1 is refused.
        QTest::newRow("fitEntireImage as number")
            << photo(QStringLiteral("fitEntireImage"), 1) << same << false;
    }
    // Numbers Qt would read as the smallest 64-bit integer although they lie below it.
    void integersBeyondRange_data() {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<bool>("decodes");
        // -9223372036854775808 is exactly -2^63 and 9223372036854775807 is 2^63 - 1. The refused
        // rows lie outside that range, or are not whole, even where the nearest double is -2^63
        // itself.
        QTest::newRow("smallest integer") << QByteArray("-9223372036854775808") << true;
        QTest::newRow("one below") << QByteArray("-9223372036854775809") << false;
        QTest::newRow("far below, rounding to it") << QByteArray("-9223372036854776000") << false;
        QTest::newRow("with a fraction") << QByteArray("-9223372036854775808.4") << false;
        QTest::newRow("largest integer") << QByteArray("9223372036854775807") << true;
        QTest::newRow("one above") << QByteArray("9223372036854775808") << false;
    }
    void integersBeyondRange() {
        QFETCH(QByteArray, order);
        QFETCH(bool, decodes);
        // Order 12345 serves as a marker that appears once in the compact text; its presence is
        // checked before the digits are swapped in.
        ProjectManifest m = fullManifest();
        m.photos[0].order = 12345;
        // The title holds an out-of-range number and an escaped backslash and quote inside a
        // string. The smallest-integer row must still decode, so any check that read numbers out
        // of string contents would fail it.
        m.photos[0].title = QStringLiteral("-9223372036854775809 \\\"");
        QByteArray bytes = QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact);
        QVERIFY(bytes.contains("\"order\":12345"));
        // Only the order's digits change, so the decoder sees exactly the number text of the row.
        bytes.replace(QByteArray("\"order\":12345"), QByteArray("\"order\":").append(order));
        const QString error = errorOf([&] { decoded(bytes); });
        QCOMPARE(error.isEmpty(), decodes);
        // On success the order must be the exact 64-bit value, not one rounded through a double.
        if (decodes)
            QCOMPARE(decoded(bytes).photos[0].order, order.toLongLong());
    }

    // The JSON and the expected manifest both start from fullManifest(). A thrown Error is caught
    // and checked against decodes, so a refused decode passes instead of failing the test.
    void decoding() {
        QFETCH(JsonMutation, mutate);
        QFETCH(Mutation, expected);
        QFETCH(bool, decodes);
        ProjectManifest want = fullManifest();
        QJsonObject json = want.toJson();
        mutate(json);
        expected(want);
        try {
            const ProjectManifest m = decoded(QJsonDocument(json).toJson());
            QVERIFY2(decodes, "decoded");
            QCOMPARE(m, want);
        } catch (const Error&) {
            QVERIFY2(!decodes, "failed to decode");
        }
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since none of them needs a GUI.
QTEST_GUILESS_MAIN(ManifestTest)
#include "tst_manifest.moc"
