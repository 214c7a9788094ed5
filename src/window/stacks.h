#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

// Small layout helpers of the window. A stack made by Controller::stack keeps its items at
// their natural width on the leading side; these adjust single items afterwards.

// An empty widget that takes the free width of a horizontal stack.
QWidget* spacer();

// Lets `item` take the whole width of the vertical stack that holds it.
void fillWidth(QWidget* item);

// Gives every item of a horizontal stack the same width.
void equalWidths(QWidget* stack);

// Sets a label's font and text colour after it was made.
void setLabelLook(QLabel* label, int size, QFont::Weight weight, const QColor& colour);
