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
    bool returnChoosesFirst = true; // false: no button answers Return
    int escapeButton = -1;          // index of the button Escape chooses; -1 for the last
    QImage picture = QImage();      // shown above the buttons, scaled down to fit pictureBox
    QSize pictureBox{220, 140};
};

// Shows the alert application-modally; returns the index of the chosen button, or -1 when
// it was closed without one.
int ask(const Alert& alert);

// An alert with one default button.
void alert(const QString& message, const QString& informativeText, Style style = Style::Informational);

// The title bar text of every alert (the program's name); empty until set.
void setTitle(const QString& title);

using Handler = std::function<int(const Alert&)>;
// Replaces the handler behind ask() and alert(); an empty one restores the message boxes.
// Returns the handler that was installed before.
Handler setHandler(Handler handler);

} // namespace dialogs
