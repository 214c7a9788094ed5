/*
 * Tests PageSettings in several areas: its defaults and equality, and the order in which
 * validate() checks ranges, photo size, fit and gaps. It also checks how closely settings must
 * match the A5 notebook covers preset, which JSON keys toJson() writes, and how fromJson() reads,
 * rejects or ignores values. The paper sizes returned by pageSize() are covered too. Each row
 * builds its settings by applying a lambda to a copy of the defaults or of the covers preset.
 * Errors are caught as Error and compared by their description text, so each row names the exact
 * user message it expects.
 */
#include "core/error.h"
#include "core/jsonread.h"
#include "core/pagesettings.h"

#include <QJsonDocument>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using Edit = std::function<void(PageSettings&)>;

// Takes the base by value, so the edit changes a copy and the defaults or the preset stay
// untouched.
PageSettings with(const Edit& edit, PageSettings s = {}) {
    edit(s);
    return s;
}

PageSettings covers(const Edit& edit) {
    return with(edit, PageSettings::a5NotebookCovers);
}

// The exact texts validate() is expected to throw, one for each kind of check.
const QString invalidSettings = QStringLiteral("Projedeki sayfa ayarları geçersiz.");
const QString photoSize = QStringLiteral("Fotoğraf ölçüsü 0,5–42 cm arasında olmalı.");
const QString doesNotFit = QStringLiteral("Bu ölçü kâğıda sığmıyor. Ölçüyü veya kenar payını küçültün.");
const QString gapsTooLarge = QStringLiteral("Boşluklar kâğıt için çok büyük.");

// The message validate() throws, or an empty string when the settings are valid.
QString validationMessage(const PageSettings& s) {
    try {
        s.validate();
        return {};
    } catch (const Error& e) {
        // description() gives the user-facing text that the rows compare verbatim.
        return e.description();
    }
}

} // namespace

class PageSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void defaults() {
        const PageSettings s;
        QCOMPARE(s, PageSettings{});
        QCOMPARE(s.paper, QStringLiteral("A4"));
        QCOMPARE(s.count, 4);
        QCOMPARE(s.margin, 8);
        QCOMPARE(s.gap, 3);
        QCOMPARE(s.aspect, 0);
        QVERIFY(!s.horizontal);
        // The optional fields start without a value; `!` on a std::optional is true when it is
        // empty.
        QVERIFY(!s.equalSize && !s.photoWidth && !s.photoHeight && !s.cropToFill && !s.automaticLayout &&
                !s.cutMarks);
        // With photoWidth and photoHeight unset, the common size falls back to 100 × 140, and a
        // set photoWidth takes over the width.
        QCOMPARE(s.commonWidth(), 100.0);
        QCOMPARE(s.commonHeight(), 140.0);
        QCOMPARE(with([](PageSettings& s) { s.photoWidth = 90.5; }).commonWidth(), 90.5);
    }

    void equality() {
        // An explicit false cutMarks is unequal to the defaults, so it is kept apart from being
        // unset. Likewise, a photoWidth of 100 differs from the unset width, even though both
        // yield a common width of 100.
        QVERIFY(with([](PageSettings& s) { s.cutMarks = false; }) != PageSettings());
        QVERIFY(with([](PageSettings& s) { s.photoWidth = 100; }) != PageSettings());
        QVERIFY(with([](PageSettings& s) { s.equalSize = true; }) !=
                with([](PageSettings& s) { s.equalSize = false; }));
        QCOMPARE(with([](PageSettings& s) { s.cutMarks = false; }),
                 with([](PageSettings& s) { s.cutMarks = false; }));
    }

    // Bounds taken from the rows: count 1–36, margin 0–30, gap 0–20, aspect 0 or 1, and paper
    // exactly "A3", "A4" or "A5". The checks run in the order range, photo size, fit, gaps, so a
    // row breaking two rules expects the message of the earlier one.
    void validate_data() {
        QTest::addColumn<PageSettings>("settings");
        QTest::addColumn<QString>("message");
        static const double nan = std::numeric_limits<double>::quiet_NaN();
        static const double inf = std::numeric_limits<double>::infinity();

        QTest::newRow("defaults") << PageSettings() << QString();
        QTest::newRow("covers") << PageSettings::a5NotebookCovers << QString();
        QTest::newRow("a3 landscape 36") << with([](PageSettings& s) {
            s.paper = QStringLiteral("A3"), s.horizontal = true, s.count = 36, s.margin = 30, s.gap = 20;
        }) << QString();

        QTest::newRow("count 0") << with([](PageSettings& s) { s.count = 0; }) << invalidSettings;
        QTest::newRow("count 37") << with([](PageSettings& s) { s.count = 37; }) << invalidSettings;
        QTest::newRow("margin -1") << with([](PageSettings& s) { s.margin = -1; }) << invalidSettings;
        QTest::newRow("margin 31") << with([](PageSettings& s) { s.margin = 31; }) << invalidSettings;
        QTest::newRow("gap -1") << with([](PageSettings& s) { s.gap = -1; }) << invalidSettings;
        QTest::newRow("gap 21") << with([](PageSettings& s) { s.gap = 21; }) << invalidSettings;
        QTest::newRow("aspect 2") << with([](PageSettings& s) { s.aspect = 2; }) << invalidSettings;
        QTest::newRow("aspect -1") << with([](PageSettings& s) { s.aspect = -1; }) << invalidSettings;
        QTest::newRow("paper lower case")
            << with([](PageSettings& s) { s.paper = QStringLiteral("a4"); }) << invalidSettings;
        QTest::newRow("paper unknown")
            << with([](PageSettings& s) { s.paper = QStringLiteral("Letter"); }) << invalidSettings;
        // photoWidth 1 is also below the 5 mm minimum, but the range message comes first.
        QTest::newRow("range before photo size")
            << with([](PageSettings& s) { s.count = 0, s.photoWidth = 1; }) << invalidSettings;

        // Photo sizes are in millimetres, 5–420 inclusive, matching the 0,5–42 cm message. NaN and
        // infinity fail the same check, and it runs even with equalSize off.
        QTest::newRow("width 5") << with([](PageSettings& s) { s.photoWidth = 5; }) << QString();
        QTest::newRow("width 420") << with([](PageSettings& s) { s.photoWidth = 420; }) << QString();
        QTest::newRow("width 4.99") << with([](PageSettings& s) { s.photoWidth = 4.99; }) << photoSize;
        QTest::newRow("width 420.01 equal off")
            << with([](PageSettings& s) { s.photoWidth = 420.01, s.equalSize = false; }) << photoSize;
        QTest::newRow("height nan") << with([](PageSettings& s) { s.photoHeight = nan; }) << photoSize;
        QTest::newRow("height inf") << with([](PageSettings& s) { s.photoHeight = inf; }) << photoSize;
        QTest::newRow("photo size before fit")
            << with([](PageSettings& s) { s.equalSize = true, s.photoWidth = 421; }) << photoSize;

        // A5 portrait is 148 mm wide, so a 420 mm photo cannot fit.
        QTest::newRow("width 420 on a5 portrait") << with([](PageSettings& s) {
            s.paper = QStringLiteral("A5"), s.equalSize = true, s.photoWidth = 420;
        }) << doesNotFit;
        // 100 × 140 boxes do not fit across A5 inside 25 mm margins; 98 mm ones do.
        QTest::newRow("common size 100x140 checked") << with([](PageSettings& s) {
            // 148 − 2 × 25 = 98 mm across, against the common width of 100 used while photoWidth
            // is unset.
            s.paper = QStringLiteral("A5"), s.margin = 25, s.equalSize = true;
        }) << doesNotFit;
        QTest::newRow("width 98 fits") << with([](PageSettings& s) {
            s.paper = QStringLiteral("A5"), s.margin = 25, s.equalSize = true, s.photoWidth = 98;
        }) << QString();
        // The fit check runs only when equalSize is set.
        QTest::newRow("no fit check when equal size off") << with([](PageSettings& s) {
            s.paper = QStringLiteral("A5"), s.margin = 25, s.equalSize = false;
        }) << QString();

        QTest::newRow("grid gaps") << with([](PageSettings& s) {
            s.paper = QStringLiteral("A5"), s.margin = 30, s.gap = 20, s.count = 36;
        }) << gapsTooLarge;
        // Gaps are checked whether or not automaticLayout is on.
        QTest::newRow("grid gaps in automatic layout") << with([](PageSettings& s) {
            s.paper = QStringLiteral("A5"), s.margin = 30, s.gap = 20, s.count = 36, s.automaticLayout = true;
        }) << gapsTooLarge;
        // These settings break both fit and gaps, and the fit message wins.
        QTest::newRow("fit before grid") << with([](PageSettings& s) {
            s.paper = QStringLiteral("A5"), s.margin = 30, s.gap = 20, s.count = 36, s.equalSize = true,
            s.photoWidth = 420;
        }) << doesNotFit;
    }
    void validate() {
        QFETCH(PageSettings, settings);
        QFETCH(QString, message);
        QCOMPARE(validationMessage(settings), message);
    }

    // Width and height are compared with a tolerance: 148.01 and 209.995 match, but 148.02 does
    // not. aspect, cropToFill and cutMarks do not take part. An unset photoHeight or equalSize
    // fails the match, as does any change to orientation, paper, count, margin or gap.
    void matchesCovers_data() {
        QTest::addColumn<PageSettings>("settings");
        QTest::addColumn<bool>("matches");
        QTest::newRow("preset") << PageSettings::a5NotebookCovers << true;
        QTest::newRow("aspect free") << covers([](PageSettings& s) { s.aspect = 1; }) << true;
        QTest::newRow("crop") << covers([](PageSettings& s) { s.cropToFill = true; }) << true;
        QTest::newRow("cut marks") << covers([](PageSettings& s) { s.cutMarks = true; }) << true;
        QTest::newRow("width 148.01") << covers([](PageSettings& s) { s.photoWidth = 148.01; }) << true;
        QTest::newRow("width 148.02") << covers([](PageSettings& s) { s.photoWidth = 148.02; }) << false;
        QTest::newRow("height 209.995") << covers([](PageSettings& s) { s.photoHeight = 209.995; }) << true;
        QTest::newRow("height absent") << covers([](PageSettings& s) { s.photoHeight.reset(); }) << false;
        QTest::newRow("equal size absent") << covers([](PageSettings& s) { s.equalSize.reset(); }) << false;
        QTest::newRow("portrait") << covers([](PageSettings& s) { s.horizontal = false; }) << false;
        QTest::newRow("a3") << covers([](PageSettings& s) { s.paper = QStringLiteral("A3"); }) << false;
        QTest::newRow("count 3") << covers([](PageSettings& s) { s.count = 3; }) << false;
        QTest::newRow("margin 1") << covers([](PageSettings& s) { s.margin = 1; }) << false;
        QTest::newRow("gap 0") << covers([](PageSettings& s) { s.gap = 0; }) << false;
    }
    void matchesCovers() {
        QFETCH(PageSettings, settings);
        QFETCH(bool, matches);
        QCOMPARE(settings.matchesA5NotebookCovers(), matches);
    }

    // Two 148 × 210 photos side by side with a 1 mm gap span 148 + 1 + 148 = 297, the width of A4
    // landscape. The height 210 is the full sheet height, hence margin 0.
    void coversPreset() {
        const PageSettings& c = PageSettings::a5NotebookCovers;
        QCOMPARE(c.paper, QStringLiteral("A4"));
        QCOMPARE(c.count, 2);
        QCOMPARE(c.margin, 0);
        QCOMPARE(c.gap, 1);
        QCOMPARE(c.aspect, 0);
        QVERIFY(c.horizontal);
        QCOMPARE(c.equalSize, std::optional<bool>(true));
        QCOMPARE(c.photoWidth, std::optional<double>(148));
        QCOMPARE(c.photoHeight, std::optional<double>(210));
        QCOMPARE(c.cropToFill, std::optional<bool>(false));
        QVERIFY(!c.automaticLayout && !c.cutMarks);
    }

    // toJson() always writes the six required keys, and an optional key only when it holds a
    // value, even a false one. QJsonObject::keys() returns keys in sorted order, so the expected
    // list is sorted before comparing.
    void jsonRoundTrip_data() {
        QTest::addColumn<PageSettings>("settings");
        QTest::addColumn<QStringList>("keys");
        const QStringList required{"aspect", "count", "gap", "horizontal", "margin", "paper"};
        QTest::newRow("defaults") << PageSettings() << required;
        QTest::newRow("covers") << PageSettings::a5NotebookCovers
                                << required +
                                       QStringList{"cropToFill", "equalSize", "photoHeight", "photoWidth"};
        // Every optional is set, several to false, to show that false values are still written and
        // read back.
        QTest::newRow("all false") << with([](PageSettings& s) {
            s.paper = QStringLiteral("A3"), s.count = 36, s.margin = 30, s.gap = 20, s.aspect = 1,
            s.horizontal = true, s.equalSize = false, s.photoWidth = 12.345, s.photoHeight = 0.1 + 0.2,
            s.cropToFill = false, s.automaticLayout = false, s.cutMarks = false;
        }) << required + QStringList{"automaticLayout", "cropToFill",  "cutMarks",
                                     "equalSize",       "photoHeight", "photoWidth"};
    }
    void jsonRoundTrip() {
        QFETCH(PageSettings, settings);
        QFETCH(QStringList, keys);
        const QJsonObject json = settings.toJson();
        keys.sort();
        QCOMPARE(json.keys(), keys);
        // The JSON is serialised compactly and parsed back through jsonread::object, so the text
        // form is part of the round trip. 0.1 + 0.2 must come back as the same double for the
        // equality to hold.
        const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
        QCOMPARE(PageSettings::fromJson(jsonread::object(bytes)), settings);
    }

    // fromJson() leaves absent optionals unset instead of filling defaults, reads an optional null
    // as absent, ignores unknown keys and does not validate ranges. A missing or null required key
    // throws, as does a value of the wrong JSON type. A count of 4.5 counts as the wrong type, so
    // counts must be whole numbers.
    void jsonRead_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<PageSettings>("expected");
        QTest::addColumn<QString>("message");
        const QByteArray base = R"("paper":"A5","count":6,"margin":0,"gap":20,"aspect":1,"horizontal":true)";
        const PageSettings read = with([](PageSettings& s) {
            s.paper = QStringLiteral("A5"), s.count = 6, s.margin = 0, s.gap = 20, s.aspect = 1,
            s.horizontal = true;
        });
        auto object = [&](const QByteArray& more) -> QByteArray { return "{" + base + more + "}"; };

        QTest::newRow("required only, no defaults filled") << object("") << read << QString();
        QTest::newRow("nulls are absent")
            << object(R"(,"photoWidth":null,"equalSize":null,"cutMarks":null)") << read << QString();
        QTest::newRow("unknown keys ignored") << object(R"(,"zoom":3,"paper2":"A3")") << read << QString();
        QTest::newRow("optionals") << object(R"(,"photoWidth":148.5,"cutMarks":false,"automaticLayout":true)")
                                   << with(
                                          [](PageSettings& s) {
                                              s.photoWidth = 148.5, s.cutMarks = false,
                                              s.automaticLayout = true;
                                          },
                                          read)
                                   << QString();
        // Out-of-range values are read as they stand, because fromJson() does not call validate().
        QTest::newRow("not validated")
            << QByteArray(R"({"paper":"B5","count":99,"margin":-4,"gap":0,"aspect":7,"horizontal":false})")
            << with([](PageSettings& s) {
                   s.paper = QStringLiteral("B5"), s.count = 99, s.margin = -4, s.gap = 0, s.aspect = 7;
               })
            << QString();
        // In rows that throw, expected is never compared; only the message is.
        QTest::newRow("aspect missing")
            << QByteArray(R"({"paper":"A4","count":4,"margin":8,"gap":3,"horizontal":false})")
            << PageSettings() << QStringLiteral("Kayıtta \"aspect\" alanı eksik.");
        QTest::newRow("horizontal null")
            << QByteArray(R"({"paper":"A4","count":4,"margin":8,"gap":3,"aspect":0,"horizontal":null})")
            << PageSettings() << QStringLiteral("Kayıtta \"horizontal\" alanı eksik.");
        QTest::newRow("count as text")
            << QByteArray(R"({"paper":"A4","count":"4","margin":8,"gap":3,"aspect":0,"horizontal":false})")
            << PageSettings() << QStringLiteral("Kayıttaki \"count\" alanının türü geçersiz.");
        QTest::newRow("count fraction")
            << QByteArray(R"({"paper":"A4","count":4.5,"margin":8,"gap":3,"aspect":0,"horizontal":false})")
            << PageSettings() << QStringLiteral("Kayıttaki \"count\" alanının türü geçersiz.");
        QTest::newRow("horizontal as number")
            << QByteArray(R"({"paper":"A4","count":4,"margin":8,"gap":3,"aspect":0,"horizontal":0})")
            << PageSettings() << QStringLiteral("Kayıttaki \"horizontal\" alanının türü geçersiz.");
        QTest::newRow("photoWidth as text")
            << object(R"(,"photoWidth":"148")") << PageSettings()
            << QStringLiteral("Kayıttaki \"photoWidth\" alanının türü geçersiz.");
        QTest::newRow("equalSize as number")
            << object(R"(,"equalSize":1)") << PageSettings()
            << QStringLiteral("Kayıttaki \"equalSize\" alanının türü geçersiz.");
    }
    void jsonRead() {
        QFETCH(QByteArray, json);
        QFETCH(PageSettings, expected);
        QFETCH(QString, message);
        // If fromJson() throws where no error is expected, the catch compares the description with
        // an empty message and fails. If it returns where an error is expected, QVERIFY2 fails.
        try {
            const PageSettings s = PageSettings::fromJson(jsonread::object(json));
            QVERIFY2(message.isEmpty(), "read without the expected error");
            QCOMPARE(s, expected);
        } catch (const Error& e) {
            QCOMPARE(e.description(), message);
        }
    }

    // ISO sizes in millimetres, given as width × height for portrait, with horizontal swapping the
    // two.
    void pageSize_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("A3 portrait") << "A3" << false << QSizeF(297, 420);
        QTest::newRow("A3 landscape") << "A3" << true << QSizeF(420, 297);
        QTest::newRow("A4 portrait") << "A4" << false << QSizeF(210, 297);
        QTest::newRow("A4 landscape") << "A4" << true << QSizeF(297, 210);
        QTest::newRow("A5 portrait") << "A5" << false << QSizeF(148, 210);
        QTest::newRow("A5 landscape") << "A5" << true << QSizeF(210, 148);
    }
    void pageSize() {
        QFETCH(QString, paper);
        QFETCH(bool, horizontal);
        QFETCH(QSizeF, size);
        const QSizeF page = ::pageSize(paper, horizontal);
        QCOMPARE(page.width(), size.width());
        QCOMPARE(page.height(), size.height());
        // Paper names are case-sensitive, so "a4" yields an invalid size in either orientation.
        QVERIFY(!::pageSize(QStringLiteral("a4"), horizontal).isValid());
    }
};

// Runs with a QCoreApplication only; the moc include serves the Q_OBJECT class declared in this
// file.
QTEST_GUILESS_MAIN(PageSettingsTest)
#include "tst_pagesettings.moc"
