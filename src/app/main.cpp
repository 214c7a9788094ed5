#include "app/arguments.h"
#include "app/workspace.h"
#include "core/imagereading.h"
#include "look/theme.h"
#include "platform/dialogs.h"
#include "updater/autoupdater.h"
#include "updater/offersource.h"
#include "window/uilocale.h"
#include "window/updatewindow.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vellumo"));
    QCoreApplication::setApplicationName(QStringLiteral("Layvo"));
    // Closing the last window leaves the application running; a new start opens a work again.
    QApplication::setQuitOnLastWindowClosed(false);
    prepareImageReading();
    // Qt's own dialogs and standard buttons speak the interface language too.
    UiLocale::installQtTranslations();
    dialogs::setTitle(productName);

    AutoUpdater::shared().window = runUpdateWindow;
    UpdateOfferSource updateOffers;
    updateOffers.start();

    Workspace workspace;
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &workspace, &Workspace::commitData);
    workspace.openFiles(handedOverFiles(QCoreApplication::arguments(), QDir::currentPath()));
    // Launching finishes inside the event loop, where a quit request can end it.
    QMetaObject::invokeMethod(&workspace, &Workspace::applicationDidFinishLaunching, Qt::QueuedConnection);
    return QApplication::exec();
}
