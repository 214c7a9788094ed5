/*
 * Tests UiLocale, which decides once per process whether the interface is Turkish and, when it is
 * not, rewrites Turkish widget texts into English through a fixed one-way table. The language rule
 * is checked as a pure function of the environment value and the preferred system languages, so
 * the rule can be tested apart from the process-wide decision that initTestCase pins to English.
 * The Window struct builds a small widget tree that UiLocale::apply walks. Its texts() snapshot,
 * in a fixed order, is compared with the expected English list. appVersion is tested by writing
 * share/info.json under applicationFolder(), and cleanupTestCase removes that file.
 */
#include "core/supportfolder.h"
#include "look/buttons.h"
#include "window/uilocale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A small window holding one widget of every kind the walk knows, with Turkish texts.
struct Window {
    // Declared first, so it is destroyed after the pointers below are last used; once the
    // constructor has placed every widget under the central widget, Qt parenting makes the main
    // window their owner, and the raw pointers are only kept for reading texts back.
    QMainWindow window;
    QLabel* heading = new QLabel(QStringLiteral("Sayfa düzeni"));
    // A label with no text must come out of apply still empty, not as some translated string.
    QLabel* empty = new QLabel;
    // Only the table's prefix entry matches here; the numbers and unit after it must survive
    // unchanged.
    QLabel* position = new QLabel(QStringLiteral("Konum: 12.0 / 5.0 mm"));
    ActionButton* save = new ActionButton(QStringLiteral("Kaydet"));
    // The fullwidth plus sign makes this text differ from any table key, so it must stay Turkish.
    ActionButton* library = new ActionButton(QStringLiteral("＋ Fotoğraf seç"), true);
    // Its text is expected to stay Turkish after apply.
    LayoutButton* layout = new LayoutButton(4);
    QCheckBox* landscape = new QCheckBox(QStringLiteral("Yatay"));
    QComboBox* fit = new QComboBox;
    QComboBox* typed = new QComboBox;
    QLineEdit* width = new QLineEdit(QStringLiteral("10"));
    QTabWidget* tabs = new QTabWidget;
    // Sits on the second tab, which is not the current page, so apply must also reach widgets on
    // hidden pages.
    QLabel* hiddenTabLabel = new QLabel(QStringLiteral("Seçili fotoğraf"));

    Window() {
        // The title starts with the product name, the case where the leading name is replaced.
        window.setWindowTitle(QStringLiteral("Vellumo · 1.1.2"));
        // The menu bar's first action is what texts() reads back; the expected list keeps it
        // Turkish.
        window.menuBar()->addMenu(QStringLiteral("Çalışma"))->addAction(QStringLiteral("Yeni"));
        fit->addItems({QStringLiteral("Tamamı görünsün"), QStringLiteral("Doldur")});
        typed->setEditable(true);
        typed->addItem(QStringLiteral("Doldur"));
        // Each tab page gets its own layout so its label is parented under the tab widget and is
        // found by the walk.
        auto* printTab = new QWidget;
        (new QVBoxLayout(printTab))->addWidget(new QLabel(QStringLiteral("Tam sayfa")));
        auto* photoTab = new QWidget;
        (new QVBoxLayout(photoTab))->addWidget(hiddenTabLabel);
        tabs->addTab(printTab, QStringLiteral("Baskı"));
        tabs->addTab(photoTab, QStringLiteral("Fotoğraf"));

        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (QWidget* widget : std::initializer_list<QWidget*>{heading, empty, position, save, library,
                                                               layout, landscape, fit, typed, width, tabs})
            column->addWidget(widget);
        window.setCentralWidget(content);
    }

    // The thirteenth entry joins the item count and current index, so "2" + "0" gives "20"; it
    // proves apply neither adds nor removes items nor moves the selection of the plain combo box.
    QStringList texts() const {
        return {window.windowTitle(),
                window.menuBar()->actions().first()->text(),
                heading->text(),
                empty->text(),
                position->text(),
                save->text(),
                save->accessibleName(),
                library->text(),
                layout->text(),
                landscape->text(),
                fit->itemText(0),
                fit->itemText(1),
                QString::number(fit->count()) + QString::number(fit->currentIndex()),
                typed->itemText(0),
                width->text(),
                tabs->tabText(0),
                tabs->tabText(1),
                hiddenTabLabel->text()};
    }
};

} // namespace

class UiLocaleTest : public QObject {
    Q_OBJECT

    QString infoPath() const { return applicationFolder() + QStringLiteral("/share/info.json"); }

private slots:
    void initTestCase() {
        // The language is decided on first use: this process runs in English.
        qputenv("VELLUMO_LANG", "EN-gb");
        // Also confirms that no earlier call has already fixed the decision as Turkish, which
        // would make every translation expectation below wrong.
        QVERIFY(!UiLocale::isTurkish());
    }
    // appVersion rows write this file, so it is removed once all tests have run.
    void cleanupTestCase() { QFile::remove(infoPath()); }

    // An invalid QVariant stands for an unset variable, which is kept apart from a set but empty
    // one.
    void languageDecision_data() {
        QTest::addColumn<QVariant>("variable"); // null: not set
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<bool>("turkish");
        const QStringList turkish{QStringLiteral("tr-TR"), QStringLiteral("en-US")};
        const QStringList german{QStringLiteral("de-DE"), QStringLiteral("tr-TR")};
        // A value naming English or Turkish wins whatever its case, region or encoding suffix,
        // even against a system list with Turkish first.
        QTest::newRow("EN-gb on a Turkish system") << QVariant(QStringLiteral("EN-gb")) << turkish << false;
        QTest::newRow("en_US") << QVariant(QStringLiteral("en_US")) << turkish << false;
        QTest::newRow("tr on an English system") << QVariant(QStringLiteral("tr")) << german << true;
        QTest::newRow("TR_tr.UTF-8") << QVariant(QStringLiteral("TR_tr.UTF-8")) << QStringList() << true;
        // Any other language in the variable is ignored, and the system list decides.
        QTest::newRow("de is ignored, Turkish system") << QVariant(QStringLiteral("de")) << turkish << true;
        QTest::newRow("de is ignored, German system") << QVariant(QStringLiteral("de")) << german << false;
        // A set but empty value counts as unset, so the Turkish system list decides.
        QTest::newRow("empty value is ignored") << QVariant(QString()) << turkish << true;
        QTest::newRow("unset, Turkish first") << QVariant() << turkish << true;
        // Only the first preferred language counts: Turkish in second place does not make the
        // interface Turkish.
        QTest::newRow("unset, Turkish only second") << QVariant() << german << false;
        QTest::newRow("unset, no languages") << QVariant() << QStringList() << false;
    }
    void languageDecision() {
        QFETCH(QVariant, variable);
        QFETCH(QStringList, preferred);
        // An empty string stays an engaged optional holding an empty QString, so the "empty value"
        // row goes through a different path from the unset rows.
        const std::optional<QString> value =
            variable.isValid() ? std::optional<QString>(variable.toString()) : std::nullopt;
        QTEST(UiLocale::decideTurkish(value, preferred), "turkish");
    }

    // In this English process, installing Qt's translations must still leave Qt's standard buttons
    // with their English texts.
    void qtDialogsStayEnglish() {
        UiLocale::installQtTranslations();
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    }

    // With the interface in English, the brand is the English product name.
    void brandIsEnglish() { QCOMPARE(UiLocale::brand(), QStringLiteral("Folimo")); }

    void translation_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("english");
        auto row = [](const char* name, const QString& text, const QString& english) {
            QTest::newRow(name) << text << english;
        };
        // Keys must match exactly, including the typographic apostrophe and the single ellipsis
        // character in the rows below.
        row("key", QStringLiteral("Kaydet"), QStringLiteral("Save"));
        row("save status", QStringLiteral("Otomatik kayıt hatası"), QStringLiteral("Autosave error"));
        row("typographic key", QStringLiteral("Cüzdan · 9’lu"), QStringLiteral("Wallet · 9-up"));
        row("ellipsis key", QStringLiteral("Taslağı sil…"), QStringLiteral("Delete draft…"));
        row("position", QStringLiteral("Konum: 12.0 / 5.0 mm"), QStringLiteral("Position: 12.0 / 5.0 mm"));
        // The position prefix is also translated when nothing follows it.
        row("position prefix alone", QStringLiteral("Konum: "), QStringLiteral("Position: "));
        row("product name", QStringLiteral("Vellumo"), QStringLiteral("Folimo"));
        // When the text starts with the product name, every occurrence is replaced, while the
        // Turkish word after the second one stays.
        row("title with product name twice", QStringLiteral("Vellumo · 1.1.2 · Vellumo yedek"),
            QStringLiteral("Folimo · 1.1.2 · Folimo yedek"));
        // The name is replaced only at the start: here it comes second, so nothing changes.
        row("product name later only", QStringLiteral("Yeni Vellumo"), QStringLiteral("Yeni Vellumo"));
        row("empty", QString(), QString());
        row("fullwidth plus is not the key", QStringLiteral("＋ Fotoğraf seç"),
            QStringLiteral("＋ Fotoğraf seç"));
        row("print button with arrow", QStringLiteral("Yazdır / PDF  →"), QStringLiteral("Yazdır / PDF  →"));
        // Three full stops are not the ellipsis character, so this is not the key and stays as it
        // is.
        row("three dots are not an ellipsis", QStringLiteral("Yazdır..."), QStringLiteral("Yazdır..."));
        row("already English", QStringLiteral("Saved"), QStringLiteral("Saved"));
        row("unknown", QStringLiteral("Bir fotoğraf seç"), QStringLiteral("Bir fotoğraf seç"));
    }
    void translation() {
        QFETCH(QString, text);
        QFETCH(QString, english);
        QCOMPARE(UiLocale::tr(text), english);
        // This holds only because no English value is also a table key, which tableIsOneWay
        // checks.
        QCOMPARE(UiLocale::tr(english), english); // translating twice changes nothing
    }

    // Pins the table at 62 entries and checks that no value is itself a key; QVERIFY2 prints the
    // first value that breaks this.
    void tableIsOneWay() {
        const QHash<QString, QString>& table = UiLocale::map();
        QCOMPARE(table.size(), 62);
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            QVERIFY2(!table.contains(it.value()), qPrintable(it.value()));
    }

    // Applying twice must give the same texts, because apply translates what is already English
    // through a one-way table; apply(nullptr) must return without effect.
    void applyTranslatesStaticTexts() {
        Window built;
        UiLocale::apply(&built.window);
        const QStringList expected{QStringLiteral("Folimo · 1.1.2"),
                                   QStringLiteral("Çalışma"), // menus stay Turkish
                                   QStringLiteral("Page layout"),
                                   QString(),
                                   QStringLiteral("Position: 12.0 / 5.0 mm"),
                                   QStringLiteral("Save"),
                                   QStringLiteral("Kaydet"), // accessible names stay
                                   QStringLiteral("＋ Fotoğraf seç"),
                                   QStringLiteral("4’li düzen"),
                                   QStringLiteral("Landscape"),
                                   QStringLiteral("Fit entire"),
                                   QStringLiteral("Fill frame"),
                                   QStringLiteral("20"),
                                   QStringLiteral("Doldur"), // an editable combo box is a field
                                   QStringLiteral("10"),
                                   QStringLiteral("Print"),
                                   QStringLiteral("Photo"),
                                   QStringLiteral("Selected photo")};
        QCOMPARE(built.texts(), expected);
        UiLocale::apply(&built.window);
        QCOMPARE(built.texts(), expected);
        UiLocale::apply(nullptr);
    }

    // Only a string value under the version key is used; a number, a missing key, malformed JSON
    // or no file all fall back to the built-in version.
    void appVersion_data() {
        QTest::addColumn<QByteArray>("info"); // empty: no file
        QTest::addColumn<QString>("version");
        QTest::newRow("text") << QByteArray(R"({"CFBundleShortVersionString":"2.0.1"})")
                              << QStringLiteral("2.0.1");
        QTest::newRow("number") << QByteArray(R"({"CFBundleShortVersionString":2})")
                                << QStringLiteral("1.1.2");
        QTest::newRow("missing key") << QByteArray(R"({"defaultExtensionId":"x"})")
                                     << QStringLiteral("1.1.2");
        QTest::newRow("malformed") << QByteArray(R"({"CFBundleShortVersionString":)")
                                   << QStringLiteral("1.1.2");
        QTest::newRow("no file") << QByteArray() << QStringLiteral("1.1.2");
    }
    void appVersion() {
        QFETCH(QByteArray, info);
        // Removes the file left by the previous row, so the "no file" row really has none.
        QFile::remove(infoPath());
        if (!info.isEmpty()) {
            // The share folder may not exist yet on the first row.
            QVERIFY(QDir().mkpath(applicationFolder() + QStringLiteral("/share")));
            QFile file(infoPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(info);
        }
        // The leading scope operator picks the global appVersion function rather than this test
        // slot of the same name.
        QTEST(::appVersion(), "version");
    }
};

QTEST_MAIN(UiLocaleTest)
#include "tst_uilocale.moc"
