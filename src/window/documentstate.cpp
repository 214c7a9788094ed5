// The window's document state: title, edited mark, represented file and save status.
#include "window/documentwindow.h"

#include "editor/work.h"
#include "look/theme.h"
#include "store/workfiles.h"
#include "window/uilocale.h"

#include <QLabel>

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

void DocumentWindow::showDocumentState() {
    const bool dirty = isDirty(m_work);
    // "[*]" is where the platform puts its edited mark.
    setWindowTitle(m_work.documentName + QStringLiteral(" · ") + UiLocale::brand() + QLatin1Char(' ') +
                   appVersion() + QStringLiteral("[*]"));
    setWindowModified(dirty);
    setWindowFilePath(m_work.projectPath.value_or(QString()));
    if (m_files.lastAutosaveError())
        showSaveStatus(m_controls.saveStatus, QStringLiteral("Otomatik kayıt hatası"), systemRed);
    else if (dirty)
        showSaveStatus(m_controls.saveStatus, QStringLiteral("Otomatik korunuyor"), Theme::muted);
    else if (!m_work.projectPath)
        showSaveStatus(m_controls.saveStatus, QStringLiteral("Yeni çalışma"), Theme::muted);
    else
        showSaveStatus(m_controls.saveStatus, QStringLiteral("Kaydedildi"), Theme::muted);
}
