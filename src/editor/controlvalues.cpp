/*
 * Sets combo boxes, check boxes and line edits while a QSignalBlocker holds back their signals, so
 * their change handlers do not run for values the code itself puts in. Millimetre lengths become
 * centimetre text by trying 0 to 17 fixed decimals and keeping the first whose value times 10
 * equals the millimetres exactly.
 */
#include "editor/controlvalues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>

void chooseTitle(QComboBox* popup, const QString& title) {
    const QSignalBlocker quiet(popup);
    if (popup->findText(title) < 0)
        popup->addItem(title);
    // The index is looked up again because an added title only gets its index once it is appended.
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

void showCentimetres(QLineEdit* field, double centimetres) {
    const QSignalBlocker quiet(field);
    field->setText(QString::number(centimetres, 'g', QLocale::FloatingPointShortest));
}

QString centimetreText(double millimetres) {
    const double centimetres = millimetres / 10;
    // 17 decimals hold every centimetre value a person types; anything else keeps its own digits.
    for (int decimals = 0; decimals <= 17; ++decimals) {
        const QString text = QString::number(centimetres, 'f', decimals);
        // For 25 mm, 0 decimals gives a whole number that is not 25 once multiplied back, while 1
        // decimal gives "2.5", which times 10 is exactly 25.
        if (text.toDouble() * 10 == millimetres)
            return text;
    }
    // This is reached only when no fixed-decimal text multiplies back exactly.
    return QString::number(centimetres, 'g', QLocale::FloatingPointShortest);
}

void showMillimetresAsCentimetres(QLineEdit* field, double millimetres) {
    const QSignalBlocker quiet(field);
    field->setText(centimetreText(millimetres));
}
