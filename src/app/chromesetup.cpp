// The one-time set-up that registers the bridge with the browser.
#include "app/chromesetup.h"

#include "app/hostmanifest.h"
#include "core/error.h"
#include "core/supportfolder.h"
#include "core/usersettings.h"
#include "editor/work.h"
#include "look/buttons.h"
#include "look/theme.h"
#include "platform/dialogs.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// The settings key under which the last saved extension ID is kept.
const QString extensionIdKey = QStringLiteral("extensionId");

QString savedExtensionId() {
    // A stored value wins even when it is an empty string; the application's default ID is used
    // only when nothing was ever stored.
    const QVariant saved = usersettings::value(extensionIdKey);
    if (saved.isValid())
        return saved.toString();
    return applicationInfo(QStringLiteral("defaultExtensionId")).toString();
}

void errorAlert(const Error& error) {
    dialogs::alert(productName, error.description(), dialogs::Style::Critical);
}

// A record naming a bridge that is not there would only fail later, inside the browser.
void requireBridge(const QString& bridge) {
    // A missing bridge and one that is present but not a runnable file get different messages;
    // both throw, so chromeSetup shows an alert and saves nothing.
    const QFileInfo file(bridge);
    if (!file.exists())
        throw issue(QStringLiteral("Tarayıcı köprüsü bulunamadı: ") + bridge +
                    QStringLiteral(". Uygulama klasörünü köprüsüyle birlikte kurun; bağlantı kaydedilmedi."));
    if (!file.isFile() || !file.isExecutable())
        throw issue(QStringLiteral("Tarayıcı köprüsü çalıştırılamıyor: ") + bridge +
                    QStringLiteral(". Bağlantı kaydedilmedi."));
}

// The path with its links followed, as far as it exists.
QString resolved(const QString& path) {
    // canonicalFilePath is empty for a path that does not exist, so a cleaned path is the
    // fallback, e.g. a missing "/opt//x/" gives "/opt/x".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The steps of the set-up, after the advice to install first where that is still to be done.
QString setupSteps() {
    QStringList lines;
    // The move-first advice comes before the numbered steps, followed by an empty line.
    if (!installedToStay(applicationFolder()))
        lines << QStringLiteral("Önce uygulamayı kalıcı bir klasöre (örneğin ~/.local’e) taşıyın.")
              << QString();
    lines << QStringLiteral("1. Chrome uzantılarını açın; Geliştirici modu’nu etkinleştirin.")
          << QStringLiteral(
                 "2. Paketlenmemiş öğe yükle’ye basın. Klasör seçiminde Ctrl+L ile kopyalanan uzantı "
                 "klasörüne gidin.")
          << QStringLiteral("3. Uzantının altındaki 32 harfli kimliği aşağıya yapıştırıp kaydedin.");
    return lines.join(u'\n');
}

} // namespace

bool installedToStay(const QString& applicationFolder) {
    // The prefix is the parent of the resolved application folder: "/usr/local/app" gives
    // "/usr/local".
    const QString prefix = QFileInfo(resolved(applicationFolder)).path();
    QStringList prefixes;
    for (const QString& folder :
         QStringList{QStringLiteral("/usr"), QStringLiteral("/usr/local"),
                     QDir::homePath() + QStringLiteral("/.local"), QStringLiteral("/opt")})
        prefixes << resolved(folder);
    // Relies on "/opt" being the last entry, which allows one more level under it:
    // "/opt/vendor/app" has prefix "/opt/vendor", whose parent is "/opt".
    const QString opt = prefixes.last();
    return prefixes.contains(prefix) || QFileInfo(prefix).path() == opt;
}

void chromeSetup(Work& work) {
    // The accessory lives on the stack and owns every widget added to it, so idField can still be
    // read after the modal dialog returns.
    QWidget accessory;
    accessory.setFixedSize(480, 78);
    auto* column = new QVBoxLayout(&accessory);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(new ActionButton(QStringLiteral("Chrome uzantılarını aç"), false, &accessory,
                                        [&work] { openChrome(work); }),
                       0, Qt::AlignVCenter);
    buttons->addWidget(
        new ActionButton(QStringLiteral("Klasör yolunu kopyala"), false, &accessory, &copyExtension), 0,
        Qt::AlignVCenter);
    buttons->addStretch();
    column->addLayout(buttons);
    auto* idField = new QLineEdit(savedExtensionId());
    idField->setPlaceholderText(QStringLiteral("Chrome uzantısının 32 harfli kimliği"));
    idField->setFixedWidth(460);
    column->addWidget(idField, 0, Qt::AlignLeft);

    // The returned index follows the button order: 0 saves, 1 (also Escape) closes without
    // changes, 2 removes the record.
    const int choice = dialogs::ask({.message = QStringLiteral("Chrome bağlantısı · bir defalık kurulum"),
                                     .informativeText = setupSteps(),
                                     .buttons = {QStringLiteral("Bağlantıyı kaydet"), QStringLiteral("Kapat"),
                                                 QStringLiteral("Bağlantıyı kaldır")},
                                     .accessory = &accessory,
                                     .escapeButton = 1,
                                     .destructiveButton = 2});
    const QStringList manifests = hostmanifest::paths();
    try {
        if (choice == 2) {
            hostmanifest::remove(manifests);
            work.setStatus(QStringLiteral("Chrome bağlantısı kaldırıldı."));
        } else if (choice == 0) {
            // The bridge is checked before anything is written, so a failing check leaves both the
            // manifests and the stored ID unchanged.
            requireBridge(hostmanifest::bridgePath());
            const QString id = idField->text().trimmed();
            hostmanifest::save(id, manifests, hostmanifest::bridgePath());
            // The ID is remembered only after the manifests were saved without throwing, so the
            // field shows it again the next time.
            usersettings::setValue(extensionIdKey, id);
            work.setStatus(QStringLiteral(
                "Chrome bağlantısı kaydedildi. Google Görseller’de Control+Shift+Y ile başlayın."));
        }
    } catch (const Error& error) {
        errorAlert(error);
    }
}

void openChrome(Work& work) {
    // The first browser of the ones that load unpacked extensions.
    for (const char* name : {"google-chrome-stable", "google-chrome", "chromium", "chromium-browser"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (program.isEmpty())
            continue;
        // Only the first browser found is tried; if it fails to start, the status names it and no
        // other candidate is attempted.
        if (!QProcess::startDetached(program, {QStringLiteral("chrome://extensions/")}))
            work.setStatus(QStringLiteral("Chrome uzantıları açılamadı: ") + program +
                           QStringLiteral(" başlatılamadı."));
        return;
    }
    // Reached only when none of the four programs is on the search path.
    work.setStatus(QStringLiteral("Chrome uzantıları açılamadı: Google Chrome veya Chromium bulunamadı."));
}

void copyExtension() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The path points at the extension folder shipped inside the application folder, ready to
    // paste into the browser's folder picker with Ctrl+L.
    clipboard->setText(applicationFolder() + QStringLiteral("/share/extension"));
}
