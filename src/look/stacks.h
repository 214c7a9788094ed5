#pragma once

#include <QColor>
#include <QFont>
#include <QList>

class QLabel;
class QWidget;

// Stacks of the window and its panels. A stack keeps its items at their natural width on the
// leading side; the helpers below adjust single items afterwards.

// A stack of `views`, top to bottom or leading to trailing, spaced 10 apart.
QWidget* makeStack(const QList<QWidget*>& views, bool vertical);

// Sets the distance between a stack's items.
void setStackSpacing(QWidget* stack, int spacing);

// An empty widget that takes the free width of a horizontal stack.
QWidget* spacer();

// Lets `item` take the whole width of the vertical stack that holds it.
void fillWidth(QWidget* item);

// Gives every item of a horizontal stack the same width.
void equalWidths(QWidget* stack);

// Sets a label's font and text colour after it was made.
void setLabelLook(QLabel* label, int size, QFont::Weight weight, const QColor& colour);
