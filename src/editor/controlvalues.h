#pragma once

#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;

// Controls set by the work itself are not the user's choice: these setters keep every
// control silent while they change it.

// Selects the item with this title, adding it at the end first when the pop-up lacks it.
void chooseTitle(QComboBox* popup, const QString& title);
void chooseIndex(QComboBox* popup, int index);
void setChecked(QCheckBox* box, bool on);
// Shows a length in centimetres as the shortest decimal text that reads back the same.
void showCentimetres(QLineEdit* field, double centimetres);
// The shortest centimetre text whose value × 10 gives back these millimetres exactly, so a
// size stored from a typed "3.33" reads "3.33" again rather than its quotient by 10.
QString centimetreText(double millimetres);
void showMillimetresAsCentimetres(QLineEdit* field, double millimetres);
