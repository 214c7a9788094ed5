#include "app/arguments.h"
#include "app/quitsignals.h"
#include "app/workspace.h"
#include "core/error.h"
#include "core/fileread.h"
#include "core/imagereading.h"
#include "core/supportfolder.h"
#include "look/controls.h"
#include "look/theme.h"
#include "platform/dialogs.h"
#include "platform/memory.h"
#include "updater/autoupdater.h"
#include "updater/offersource.h"
#include "window/uilocale.h"
#include "window/updatewindow.h"

#include <QApplication>
#include <QDir>
#include <QJsonValue>
#include <QNetworkProxyFactory>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <csignal>

namespace {

// Transfers go the way the system's proxy settings say (the desktop's, or http_proxy, https_proxy
// and no_proxy), as the system's own transfers do. Authorities that the application folder names
// in "updateCaCertificates" (a private server; the end-to-end tests' own) are trusted by every
// HTTPS connection of the program, next to the system's roots, never instead of them.
void prepareNetwork() {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    const QJsonValue roots = applicationInfo(QStringLiteral("updateCaCertificates"));
    if (!roots.isString())
        return;
    // The whole system bundle is about 200 KB; a device or a pipe named there is never read.
    constexpr qint64 bundleLimit = 4 * 1024 * 1024;
    std::optional<QByteArray> pem;
    try {
        pem = readRegularFile(roots.toString(), bundleLimit);
    } catch (const Error&) {
        // Unreadable, like a file without certificates: nothing is added.
    }
    const QList<QSslCertificate> extra =
        pem ? QSslCertificate::fromData(*pem, QSsl::Pem) : QList<QSslCertificate>();
    if (extra.isEmpty())
        return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    QSslConfiguration::setDefaultConfiguration(tls);
}

} // namespace

int main(int argc, char* argv[]) {
    prepareMemory();
    // A write past a file-size limit then fails (EFBIG) and is reported like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vellumo"));
    QCoreApplication::setApplicationName(QStringLiteral("Layvo"));
    // Every window and dialog shows the brand mark; the desktop entry's name ties them to it.
    QApplication::setWindowIcon(brandIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("vellumo"));
    // Closing the last window leaves the application running; a new start opens a work again.
    QApplication::setQuitOnLastWindowClosed(false);
    prepareImageReading();
    // Qt's own dialogs and standard buttons speak the interface language too.
    UiLocale::installQtTranslations();
    dialogs::setTitle(productName);
    prepareNetwork();

    AutoUpdater::shared().window = runUpdateWindow;
    UpdateOfferSource updateOffers;
    // A check run is unattended: an offer window would wait for an answer, and its "Çıkış" would
    // end the run.
    if (!checkModeRequested(QCoreApplication::arguments()))
        updateOffers.start();

    Workspace workspace;
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &workspace, &Workspace::commitData);
    // A request to end from outside takes the same way as the menu's quit, without waiting for
    // answers that nobody will give.
    routeQuitSignals(&workspace, [&workspace] { workspace.quitOnSignal(); });
    workspace.openFiles(handedOverFiles(QCoreApplication::arguments(), QDir::currentPath()));
    // Launching finishes inside the event loop, where a quit request can end it.
    QMetaObject::invokeMethod(&workspace, &Workspace::launch, Qt::QueuedConnection);
    return QApplication::exec();
}
