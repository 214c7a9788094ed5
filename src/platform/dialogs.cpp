#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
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

int messageBox(const Alert& alert) {
    // The message is the alert's bold heading, the informative text the paragraph under it; the
    // title bar only names the program, as other windows of the desktop do.
    QMessageBox box(icon(alert.style), installedTitle(), alert.message, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(alert.informativeText);
    emphasiseHeading(box);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        // The box makes its first accepting button the default one by itself.
        const auto role =
            i == 0 && alert.returnChoosesFirst ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.append(box.addButton(alert.buttons[i], role));
    }
    if (buttons.isEmpty())
        buttons.append(box.addButton(QMessageBox::Ok));
    if (alert.returnChoosesFirst) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    } else {
        // Push buttons in a dialog become the default on their own unless told not to.
        for (QAbstractButton* button : std::as_const(buttons)) {
            if (auto* push = qobject_cast<QPushButton*>(button))
                push->setAutoDefault(false);
        }
    }
    const bool namedEscape = alert.escapeButton >= 0 && alert.escapeButton < buttons.size();
    box.setEscapeButton(namedEscape ? buttons[alert.escapeButton] : buttons.last());
    if (alert.accessory)
        placeAccessory(box, alert.accessory);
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

int ask(const Alert& alert) {
    return installed() ? installed()(alert) : messageBox(alert);
}

void alert(const QString& message, const QString& informativeText, Style style) {
    ask(Alert{message, informativeText, {}, style, nullptr});
}

void setTitle(const QString& title) {
    installedTitle() = title;
}

Handler setHandler(Handler handler) {
    return std::exchange(installed(), std::move(handler));
}

} // namespace dialogs
