#include "workfixture.h"

#include <QTest>

class EqualSizeTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    // Every two-decimal size from 0.50 to 42.00 cm reads back as typed once the settings are
    // shown again from the millimetres they hold.
    void typedSizesReadBackAsTyped() {
        auto work = openWork();
        QStringList wrong;
        for (int cents = 50; cents <= 4200; ++cents) {
            QString typed =
                QString::number(cents / 100) + u'.' + QString::number(cents % 100).rightJustified(2, u'0');
            while (typed.endsWith(u'0'))
                typed.chop(1);
            if (typed.endsWith(u'.'))
                typed.chop(1);
            PageSettings typedSettings = work->currentSettings();
            typedSettings.photoWidth = centimetresOf(typed) * 10; // as the field reads it
            work->applySettings(typedSettings);
            const QString shown = centimetreText(work->settings.commonWidth());
            if (shown != typed)
                wrong.append(typed + QStringLiteral(" → ") + shown);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(wrong.size()) +
                                             QStringLiteral(" sizes, first ") + wrong.value(0)));
    }
};

QTEST_MAIN(EqualSizeTest)
#include "tst_equalsize.moc"
