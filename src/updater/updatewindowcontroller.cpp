// The update window's behaviour without its widgets: refusing addresses, the download with
// its progress, verification off the main thread and the outcome in the info line.
#include "updater/updatewindowcontroller.h"

#include "updater/autoupdater.h"

#include <QUrl>

namespace {

// Only a readable address whose scheme is written "https" exactly; QUrl folds the scheme's
// case, so the text itself is tested.
bool acceptedAddress(const QString& text, QUrl& url) {
    url = QUrl(text, QUrl::StrictMode);
    return url.isValid() && text.startsWith(QLatin1String("https:")) && url.scheme() == QLatin1String("https");
}

void failed(UpdateWindowController& controller, UpdateView& view, const QString& text) {
    controller.installing = false;
    // No transfer is under way any more: a full bar above the error would say otherwise.
    view.resetProgress();
    view.setButtonsEnabled(true);
    view.setInstallTitle(QStringLiteral("Tekrar Dene"));
    view.setInfo(text);
}

void install(UpdateWindowController& controller, UpdateView& view, const ArchiveFile& archive, const QString& sha256) {
    view.showProgress(100);
    view.setInfo(QStringLiteral("Güvenlik (SHA-256) doğrulanıyor ve kuruluyor..."));
    AutoUpdater::shared().install(archive, sha256, [&controller, &view](const std::optional<Error>& failure) {
        if (failure) {
            failed(controller, view, QStringLiteral("Kurulum hatası: ") + failure->description());
            return;
        }
        controller.completed = true;
        view.setInfo(QStringLiteral("Kurulum tamamlandı, Vellumo yeniden başlatılıyor..."));
        view.stopModal();
        AutoUpdater::shared().exitProcess();
    });
}

} // namespace

void UpdateWindowController::installNow() {
    if (onInstallClick)
        onInstallClick();
}

void UpdateWindowController::later() {
    if (onLaterClick)
        onLaterClick();
}

void UpdateWindowController::loopEnded() {
    if (installing && !completed) {
        AutoUpdater::shared().abandonDownload();
        // A check or unpack under way stops and takes its update folder with it.
        AutoUpdater::shared().abandonInstallation();
    }
}

void UpdateWindowController::wire(UpdateView& view, const QString& downloadUrl, const QString& expectedSha256) {
    onLaterClick = [this, &view] {
        if (!installing)
            view.stopModal();
    };
    onInstallClick = [this, &view, downloadUrl, expectedSha256] {
        if (installing)
            return;
        QUrl url;
        if (!acceptedAddress(downloadUrl, url)) {
            view.setInfo(QStringLiteral("Hata: Güncelleme adresi yalnızca HTTPS olabilir."));
            return;
        }
        installing = true;
        view.setButtonsEnabled(false);
        view.setInstallTitle(QStringLiteral("İndiriliyor..."));
        view.showProgress(0);
        view.setInfo(QStringLiteral("Güncelleme paketi indiriliyor... %0"));
        AutoUpdater& updater = AutoUpdater::shared();
        updater.onProgress = [&view](double percent, qint64 written, qint64 expected) {
            view.showProgress(percent);
            view.setInfo(progressText(percent, written, expected));
        };
        updater.onFinish = [this, &view, expectedSha256](const AutoUpdater::Downloaded& outcome) {
            if (const auto* error = std::get_if<Error>(&outcome))
                failed(*this, view, QStringLiteral("İndirme hatası: ") + error->description());
            else
                install(*this, view, std::get<ArchiveFile>(outcome), expectedSha256);
        };
        updater.download(url);
    };
}
