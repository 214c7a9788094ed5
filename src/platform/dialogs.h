#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The one way to ask the user something in an alert. Everything modal goes through here, so
// tests install a handler that answers instead of a person.
namespace dialogs {

enum class Style { Informational, Warning, Critical };

struct Alert {
    QString message;         // the bold heading
    QString informativeText; // the explanation below it
    QStringList buttons;     // first = default; empty gives the platform's one OK button
    Style style = Style::Informational;
    QWidget* accessory = nullptr;   // extra controls shown above the buttons; not owned
    QWidget* focus = nullptr;       // the accessory's control that has the keyboard; else a button
    bool returnChoosesFirst = true; // false: no button answers Return
    // The cancel button: Escape and the window's close button choose it. With -1 it is the last
    // button, unless that one is destructive.
    int escapeButton = -1;
    int destructiveButton = -1; // a button that deletes or removes: never the default, never Escape
    QImage picture = QImage();  // shown above the buttons, scaled down to fit pictureBox
    QSize pictureBox{220, 140};
    QWidget* window = nullptr; // the window the alert concerns; the active window when none
};

// The buttons that Return and Escape (or the window's close button) choose in the alert; -1 when
// that key chooses none.
int returnChoice(const Alert& alert);
int escapeChoice(const Alert& alert);

// Shows the alert application-modally; returns the index of the chosen button, or -1 when
// it was closed without one.
int ask(const Alert& alert);

// Answers every question on screen as Escape would: an alert by its cancel button (closed
// without one when it has none), any other dialog cancelled. A progress panel is a task under
// way, not a question, and stays.
void cancelOpen();

// Nobody is there to answer any more (a quit sent by a signal): every question on screen is
// answered as cancelOpen() answers it, and every later alert at once, as Escape would, without
// being shown. False restores the normal alerts.
void setUnattended(bool unattended);

// An alert with one default button.
void alert(const QString& message, const QString& informativeText, Style style = Style::Informational,
           QWidget* window = nullptr);

// The title bar text of every alert (the program's name); empty until set.
void setTitle(const QString& title);

using Handler = std::function<int(const Alert&)>;
// Replaces the handler behind ask() and alert(); an empty one restores the message boxes.
// Returns the handler that was installed before.
Handler setHandler(Handler handler);

} // namespace dialogs
