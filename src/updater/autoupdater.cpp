// The shared updater object: offers to the window, the download of one archive, and the
// process ending once an installation is under way.
#include "updater/autoupdater.h"

#include "core/supportfolder.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// HTTP statuses that Qt reports as reply errors; for an update archive they are just content,
// which the digest check then refuses.
bool statusError(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

constexpr qint64 archiveBufferBytes = 1 << 20;

} // namespace

AutoUpdater::AutoUpdater() {
    // Made on first use, maybe on a worker thread; it belongs to the main thread all the same.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    exitProcess = [] {
        std::fflush(nullptr);
        ::_exit(0);
    };
    installTarget = [] { return InstallTarget{applicationFolder(), QCoreApplication::applicationPid()}; };
}

AutoUpdater& AutoUpdater::shared() {
    static AutoUpdater* instance = new AutoUpdater; // lives as long as the process
    return *instance;
}

void AutoUpdater::promptAndInstall(const QString& version, const QString& downloadUrl,
                                   const QString& expectedSha256, const QString& notes, bool mandatory) {
    const bool completed =
        window ? window(UpdatePrompt{version, downloadUrl, expectedSha256, notes, mandatory}) : false;
    // A mandatory offer leaves no way back into the application without the new version.
    if (mandatory && !completed)
        exitProcess();
}

void AutoUpdater::onMainModal(std::function<void()> block) {
    // Queued calls are delivered by every event loop, the update window's own included.
    QMetaObject::invokeMethod(&shared(), std::move(block), Qt::QueuedConnection);
}

void AutoUpdater::download(const QUrl& url) {
    if (activeSession)
        activeSession->deleteLater();
    auto* session = new QNetworkAccessManager(this);
    activeSession = session;

    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!extraCaCertificates.isEmpty())
        tls.addCaCertificates(extraCaCertificates);
    request.setSslConfiguration(tls);
    QNetworkReply* reply = session->get(request);
    // The archive goes to its file as it arrives, so an archive of any size takes little memory.
    reply->setReadBufferSize(archiveBufferBytes);
    auto archive = std::make_shared<ArchiveWriter>();
    m_archive = archive;
    connect(reply, &QNetworkReply::readyRead, this, [reply, archive] {
        archive->append(reply->readAll());
        if (archive->failed())
            reply->abort();
    });

    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(resourceTimeoutMs);

    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 written, qint64 expected) {
        // Qt reports the received size as the total once a body without a length has ended;
        // a size the server did not announce stays unknown.
        if (!reply->header(QNetworkRequest::ContentLengthHeader).isValid())
            expected = -1;
        const double percent = expected > 0 ? std::min(100.0, double(written) * 100.0 / double(expected)) : 0.0;
        onMainModal([this, percent, written, expected] {
            if (onProgress)
                onProgress(percent, written, expected);
        });
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, deadline, archive] {
        const bool timedOut = !deadline->isActive() && reply->error() == QNetworkReply::OperationCanceledError;
        deadline->stop();
        if (reply->isOpen())
            archive->append(reply->readAll());
        const QNetworkReply::NetworkError error = reply->error();
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        Downloaded outcome;
        if (error != QNetworkReply::NoError && !(answered && statusError(error)) && !archive->failed())
            outcome = Error(QStringLiteral("QNetworkReply"), error,
                            timedOut ? QStringLiteral("The request timed out.") : reply->errorString());
        else
            outcome = archive->finish();
        reply->deleteLater();
        onMainModal([this, outcome] {
            if (onFinish)
                onFinish(outcome);
        });
    });
    if (archive->failed())
        reply->abort(); // no place to keep it
}

void AutoUpdater::abandonDownload() {
    onProgress = nullptr;
    onFinish = nullptr;
    if (const std::shared_ptr<ArchiveWriter> archive = m_archive.lock())
        archive->discard();
    if (activeSession)
        activeSession->deleteLater();
}

QString progressText(double percent, qint64 written, qint64 expected) {
    constexpr double megabyte = 1048576.0;
    return QString::asprintf("İndiriliyor... %%%.0f (%.2f / %.2f MB)", percent, double(written) / megabyte,
                             double(std::max<qint64>(expected, 1)) / megabyte);
}
