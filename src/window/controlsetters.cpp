/*
 * Sets combo boxes, check boxes and line edits under a QSignalBlocker, which lets signals flow
 * again when it goes out of scope, so handlers that answer the user stay still. Decimal text
 * passes through shownDecimal, which puts a comma for the point only when the interface is
 * Turkish.
 */
#include "window/controlsetters.h"

#include "editor/work.h"
#include "window/uilocale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalBlocker>

void chooseTitle(QComboBox* popup, const QString& title) {
    const QSignalBlocker quiet(popup);
    // After addItem the title is found at the end. With duplicate titles, findText picks the first
    // one.
    if (popup->findText(title) < 0)
        popup->addItem(title);
    popup->setCurrentIndex(popup->findText(title));
}

void chooseIndex(QComboBox* popup, int index) {
    const QSignalBlocker quiet(popup);
    popup->setCurrentIndex(index);
}

void setChecked(QCheckBox* box, bool on) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

QString shownDecimal(QString number) {
    if (UiLocale::isTurkish())
        number.replace(QLatin1Char('.'), QLatin1Char(','));
    return number;
}

void showTypedWithOwnMark(QLineEdit* field) {
    // Commas become points before shownDecimal, so "10,5" reads "10.5" in English. An unchanged
    // text is left alone, since setText would move the cursor and reset the modified flag.
    const QString shown = shownDecimal(QString(field->text()).replace(QLatin1Char(','), QLatin1Char('.')));
    if (shown == field->text())
        return;
    const QSignalBlocker quiet(field);
    field->setText(shown);
}

void showCentimetres(QLineEdit* field, double centimetres) {
    const QSignalBlocker quiet(field);
    field->setText(shownDecimal(QString::number(centimetres, 'g', QLocale::FloatingPointShortest)));
}

void showMillimetresAsCentimetres(QLineEdit* field, double millimetres) {
    const QSignalBlocker quiet(field);
    field->setText(shownDecimal(centimetreText(millimetres)));
}

qint64 integerTitle(const QComboBox* popup, qint64 fallback) {
    // The pattern is anchored at both ends, so "12 " or "" fall back. toLongLong still fails on a
    // value beyond qint64, such as twenty nines.
    static const QRegularExpression pattern(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString title = popup->currentText();
    // A negative index means nothing is chosen, even if the pop-up shows some text.
    if (popup->currentIndex() < 0 || !pattern.match(title).hasMatch())
        return fallback;
    bool ok = false;
    const qint64 value = title.toLongLong(&ok, 10);
    return ok ? value : fallback;
}
