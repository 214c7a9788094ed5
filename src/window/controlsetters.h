#pragma once

#include <QString>
#include <QtGlobal>

class QCheckBox;
class QComboBox;
class QLineEdit;

// Controls set by the window itself are not the user's choice: these setters keep every
// control silent while they change it.

// Selects the item with this title, adding it at the end first when the pop-up lacks it.
void chooseTitle(QComboBox* popup, const QString& title);
void chooseIndex(QComboBox* popup, int index);
void setChecked(QCheckBox* box, bool on);
// A number written by the program, with the decimal mark of the interface language: the
// comma in Turkish.
QString shownDecimal(QString number);
// A length as the user typed it, with the decimal mark of the interface language in place of
// the one typed.
void showTypedWithOwnMark(QLineEdit* field);
// Shows a length in centimetres as the shortest decimal text that reads back the same.
void showCentimetres(QLineEdit* field, double centimetres);
void showMillimetresAsCentimetres(QLineEdit* field, double millimetres);

// What a pop-up of whole numbers reads: its title when that is an optional sign and decimal
// digits that fit, else the fallback (also without a choice).
qint64 integerTitle(const QComboBox* popup, qint64 fallback);
