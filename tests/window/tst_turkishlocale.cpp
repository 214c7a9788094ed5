/*
 * Forces the Turkish interface through an environment variable and checks that the application's
 * own texts pass through unchanged, both from UiLocale::tr and when UiLocale::apply walks a built
 * window. Qt's own dialog texts must still come out in Turkish from the installed Qt translations.
 */
#include "look/buttons.h"
#include "window/uilocale.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

// In Turkish nothing is translated, whatever the system's languages.
class TurkishLocaleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Set before any UiLocale call, so that the language check below already sees it.
        qputenv("VELLUMO_LANG", "tr");
        QVERIFY(UiLocale::isTurkish());
    }

    void nothingChanges() {
        QCOMPARE(UiLocale::brand(), QStringLiteral("Vellumo"));
        for (const QString& text : {QStringLiteral("Kaydet"), QStringLiteral("Konum: 1.0 / 2.0 mm"),
                                    QStringLiteral("Vellumo · 1.1.2")})
            QCOMPARE(UiLocale::tr(text), text);

        // The label, button and combo box are reparented to window through its layout and are
        // deleted with it at the end of the test.
        QWidget window;
        window.setWindowTitle(QStringLiteral("Vellumo · 1.1.2"));
        auto* label = new QLabel(QStringLiteral("Sayfa düzeni"));
        auto* button = new ActionButton(QStringLiteral("Kaydet"));
        auto* popUp = new QComboBox;
        popUp->addItem(QStringLiteral("Doldur"));
        auto* column = new QVBoxLayout(&window);
        column->addWidget(label);
        column->addWidget(button);
        column->addWidget(popUp);
        UiLocale::apply(&window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Vellumo · 1.1.2"));
        QCOMPARE(label->text(), QStringLiteral("Sayfa düzeni"));
        QCOMPARE(button->text(), QStringLiteral("Kaydet"));
        QCOMPARE(popUp->itemText(0), QStringLiteral("Doldur"));
    }

    // Qt's own texts (standard buttons, the print dialog) follow the interface language.
    void qtDialogsSpeakTurkish() {
        // Fails with this message when the system lacks Qt's Turkish translation files, rather
        // than failing later on a text comparison.
        QVERIFY2(UiLocale::installQtTranslations(), "Qt's Turkish translations are not installed");
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("İptal"));
        QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("Tamam"));
        QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print to File (PDF)"),
                 QStringLiteral("Dosyaya Yazdır (PDF)"));
    }
};

QTEST_MAIN(TurkishLocaleTest)
#include "tst_turkishlocale.moc"
