#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <utility>

namespace dialogs {
namespace {

Handler& installed() {
    static Handler handler;
    return handler;
}

QMessageBox::Icon icon(Style style) {
    switch (style) {
    case Style::Warning:
        return QMessageBox::Warning;
    case Style::Critical:
        return QMessageBox::Critical;
    case Style::Informational:
        break;
    }
    return QMessageBox::Information;
}

bool& unattendedAnswers() {
    static bool unattended = false;
    return unattended;
}

QString& installedTitle() {
    static QString title;
    return title;
}

void emphasiseHeading(QMessageBox& box) {
    if (auto* heading = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
    }
    // Some fonts draw accents above their ascent (the dots of "Ö"): give each first line room.
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"})
        if (auto* label = box.findChild<QLabel*>(QLatin1String(name)))
            label->setContentsMargins(0, 3, 0, 0);
}

// The box on its own sizes itself to its buttons and heading and wraps the explanation into short
// lines; like the desktop's own message boxes, it is given room for lines of up to textWidth.
void keepLinesLong(QMessageBox& box) {
    constexpr int textWidth = 400;
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto* label = box.findChild<QLabel*>(QLatin1String(name));
        if (!label)
            continue;
        int longest = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
        label->setMinimumWidth(std::min(longest + 1, textWidth));
    }
}

void placeAccessory(QMessageBox& box, QWidget* accessory) {
    // The box lays itself out in a grid; the accessory goes into a row of its own above the buttons.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const int buttonsRow = grid->rowCount() - 1;
    QLayoutItem* buttons = grid->itemAtPosition(buttonsRow, 0);
    grid->removeItem(buttons);
    grid->addWidget(accessory, buttonsRow, 0, 1, grid->columnCount());
    grid->addItem(buttons, buttonsRow + 1, 0, 1, grid->columnCount());
}

// The window an alert belongs to: the one it names, else the active one. Right after another alert
// has closed the desktop may not have given the focus back yet; the window before then serves.
QWidget* windowOf(const Alert& alert) {
    static QPointer<QWidget> last;
    QWidget* window = alert.window ? alert.window->window() : QApplication::activeWindow();
    if (!window && last && last->isVisible())
        return last;
    if (window)
        last = window;
    return window;
}

// Swallows Escape and the close request of an alert that has no cancel button.
class KeepOpen : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

int messageBox(const Alert& alert) {
    // The message is the alert's bold heading, the informative text the paragraph under it; the
    // title bar only names the program, as other windows of the desktop do.
    // A dialog of the window it concerns (transient for it): centred on it and kept above it, and
    // the desktop gives it no buttons of a window of its own.
    QWidget* owner = windowOf(alert);
    QMessageBox box(icon(alert.style), installedTitle(), alert.message, QMessageBox::NoButton, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(alert.informativeText);
    emphasiseHeading(box);
    keepLinesLong(box);
    QList<QAbstractButton*> buttons;
    const int returned = returnChoice(alert);
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        // The box makes its first accepting button the default one by itself.
        const auto role = i == returned ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.append(box.addButton(alert.buttons[i], role));
    }
    if (buttons.isEmpty())
        buttons.append(box.addButton(QMessageBox::Ok));
    // Push buttons in a dialog become the default on their own unless told not to; only the
    // default one may answer Return, so a destructive button never does.
    for (QAbstractButton* button : std::as_const(buttons)) {
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(false);
    }
    if (returned >= 0) {
        auto* push = qobject_cast<QPushButton*>(buttons[returned]);
        push->setAutoDefault(true);
        box.setDefaultButton(push);
    }
    const int escaped = escapeChoice(alert);
    KeepOpen keepOpen;
    if (escaped >= 0)
        box.setEscapeButton(buttons[escaped]);
    else
        box.installEventFilter(&keepOpen); // else the box would pick a lone other button itself
    if (alert.accessory)
        placeAccessory(box, alert.accessory);
    // Once in the box: the box gave the keyboard to its default button when that was set.
    if (alert.focus)
        alert.focus->setFocus();
    QLabel picture;
    if (!alert.picture.isNull()) {
        // Scaled down proportionally into its box, never up.
        QImage shown = alert.picture;
        if (shown.width() > alert.pictureBox.width() || shown.height() > alert.pictureBox.height())
            shown = shown.scaled(alert.pictureBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setPixmap(QPixmap::fromImage(shown));
        picture.setFixedSize(alert.pictureBox);
        picture.setAlignment(Qt::AlignCenter);
        placeAccessory(box, &picture);
    }
    box.exec();
    picture.setParent(nullptr);
    if (alert.accessory)
        alert.accessory->setParent(nullptr); // the caller reads and owns it afterwards
    return int(buttons.indexOf(box.clickedButton()));
}

} // namespace

int returnChoice(const Alert& alert) {
    if (alert.buttons.isEmpty())
        return 0; // the platform's one OK button
    if (!alert.returnChoosesFirst || alert.destructiveButton == 0)
        return -1;
    return 0;
}

int escapeChoice(const Alert& alert) {
    const int count = int(std::max<qsizetype>(alert.buttons.size(), 1));
    const bool named = alert.escapeButton >= 0 && alert.escapeButton < count;
    const int chosen = named ? alert.escapeButton : count - 1;
    return chosen == alert.destructiveButton ? -1 : chosen;
}

int ask(const Alert& alert) {
    if (unattendedAnswers())
        return escapeChoice(alert);
    return installed() ? installed()(alert) : messageBox(alert);
}

void cancelOpen() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (!dialog || !dialog->isVisible() || qobject_cast<QProgressDialog*>(dialog))
            continue;
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box && box->escapeButton())
            box->escapeButton()->click();
        else
            dialog->reject();
    }
}

void setUnattended(bool unattended) {
    unattendedAnswers() = unattended;
    if (unattended)
        cancelOpen();
}

void alert(const QString& message, const QString& informativeText, Style style, QWidget* window) {
    Alert shown{message, informativeText, {}, style, nullptr};
    shown.window = window;
    ask(shown);
}

void setTitle(const QString& title) {
    installedTitle() = title;
}

Handler setHandler(Handler handler) {
    return std::exchange(installed(), std::move(handler));
}

} // namespace dialogs
