// The window's document state: title, edited mark, represented file and save status.
#include "editor/controller.h"

#include "look/theme.h"
#include "window/uilocale.h"

#include <QLabel>
#include <QMainWindow>

namespace {

// The platform's warning red for a failed recovery write.
constexpr QColor systemRed = Theme::fromHex(0xE0342A);

void showSaveStatus(QLabel* label, const QString& text, const QColor& colour) {
    label->setText(UiLocale::tr(text));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

void Controller::updateDocumentUI() {
    if (!window)
        return;
    const bool dirty = isDirty();
    // "[*]" is where the platform puts its edited mark.
    window->setWindowTitle(documentName + QStringLiteral(" · ") + UiLocale::brand() + QLatin1Char(' ') +
                           appVersion() + QStringLiteral("[*]"));
    window->setWindowModified(dirty);
    window->setWindowFilePath(projectURL.value_or(QString()));
    if (lastAutosaveError)
        showSaveStatus(saveStatus, QStringLiteral("Otomatik kayıt hatası"), systemRed);
    else if (dirty)
        showSaveStatus(saveStatus, QStringLiteral("Otomatik korunuyor"), Theme::muted);
    else if (!projectURL)
        showSaveStatus(saveStatus, QStringLiteral("Yeni çalışma"), Theme::muted);
    else
        showSaveStatus(saveStatus, QStringLiteral("Kaydedildi"), Theme::muted);
    emit documentStateChanged();
}
