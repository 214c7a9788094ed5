/*
 * Drives UpdateWindowController against a local HTTPS server, with a RecordingView in place of the
 * window. The tests check what the window is told while an update archive downloads and is
 * checked. initTestCase adds the test authority to the shared AutoUpdater's extra certificates and
 * replaces its process exit with a counter. init resets the resource timeout and that counter
 * before each case. Most cases pass the digest "00", so a download that completes ends in the
 * SHA-256 failure text, which shows the transport part worked. The last case serves a real zipped
 * application with its true digest.
 */
#include "httpsserver.h"
#include "updatefolders.h"
#include "updater/updatewindowcontroller.h"

#include <QNetworkAccessManager>
#include <QTest>

namespace {

const QString refused = QStringLiteral("Hata: Güncelleme adresi yalnızca HTTPS olabilir.");
const QString digestFailed = QStringLiteral(
    "Kurulum hatası: İndirilen güncelleme dosyasının SHA-256 doğrulaması başarısız oldu.");

// The update window without widgets: remembers what it was told to show.
struct RecordingView : UpdateView {
    // Every info text in the order it was shown; info() gives the latest.
    QStringList infos;
    QList<double> progress;
    bool enabled = true;
    bool progressShown = false;
    // Starts as the title the window has before any attempt, so a test can see whether it was
    // changed.
    QString installTitle = QStringLiteral("Şimdi İndir ve Yükle");
    // Counts stopModal calls; a completed install is expected to make exactly one.
    int stops = 0;

    void setInfo(const QString& text) override { infos.append(text); }
    void setButtonsEnabled(bool on) override { enabled = on; }
    void setInstallTitle(const QString& title) override { installTitle = title; }
    void showProgress(double percent) override {
        progressShown = true;
        progress.append(percent);
    }
    void resetProgress() override { progressShown = false; }
    void stopModal() override { ++stops; }
    QString info() const { return infos.value(infos.size() - 1); }
};

// The size of the files this process holds open under `folder` (a file being written may
// have no name there yet).
qint64 bytesOpenUnder(const QString& folder) {
    qint64 total = 0;
    // QDir::System keeps entries such as sockets and pipes in the list; their link targets are not
    // paths under any folder, so they add nothing.
    const QFileInfoList open = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System);
    for (const QFileInfo& descriptor : open) {
        // The trailing slash keeps out a sibling folder whose name merely begins with `folder`.
        // size() follows the link, so it adds the open file's current length.
        if (descriptor.symLinkTarget().startsWith(folder + u'/'))
            total += descriptor.size();
    }
    return total;
}

} // namespace

class DownloadTest : public QObject {
    Q_OBJECT

    TestCa ca;
    // Made in initTestCase, after `ca` has its certificates, and shared by every case; routes set
    // by one case remain for later ones.
    HttpsServer* server = nullptr;
    // Counts calls to the replaced exit, so a completed install shows as exits == 1 instead of
    // ending the test run.
    int exits = 0;

private slots:
    void initTestCase() {
        QVERIFY(!ca.ca.isNull() && !ca.key.isNull());
        server = new HttpsServer(ca);
        AutoUpdater& updater = AutoUpdater::shared();
        updater.extraCaCertificates = {ca.ca};
        updater.exitProcess = [this] { ++exits; };
    }
    void init() {
        // One case lowers this to 400 ms; resetting it here keeps that from reaching later cases.
        AutoUpdater::shared().resourceTimeoutMs = 20000;
        exits = 0;
    }
    void cleanupTestCase() { delete server; }

    void onlyLowerCaseHttpsIsAccepted_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1/update.zip");
        QTest::newRow("capitals") << QStringLiteral("HTTPS://127.0.0.1/update.zip");
        QTest::newRow("mixed") << QStringLiteral("Https://127.0.0.1/update.zip");
        QTest::newRow("file") << QStringLiteral("file:///tmp/update.zip");
        // Port 99999 is above 65535, so this address has no usable port.
        QTest::newRow("unreadable") << QStringLiteral("https://127.0.0.1:99999/update.zip");
        QTest::newRow("empty") << QString();
    }
    void onlyLowerCaseHttpsIsAccepted() {
        QFETCH(QString, address);
        UpdateWindowController controller;
        RecordingView view;
        controller.wire(view, address, QStringLiteral("00"));
        controller.installNow();
        controller.installNow(); // pressing again repeats the refusal
        QCOMPARE(view.infos, QStringList({refused, refused}));
        QVERIFY(!controller.installing);
        QVERIFY(view.enabled && !view.progressShown);
        QCOMPARE(view.installTitle, QStringLiteral("Şimdi İndir ve Yükle"));
    }

    void progressIsShownWhileTheArchiveArrives() {
        // 3 MiB sent in 6 pieces 150 ms apart, so progress can be reported several times before
        // the last byte arrives.
        const QByteArray body(3 * 1048576, 'x');
        server->routes["/slow.zip"] = {body, 200, true, 6, 150};
        UpdateWindowController controller;
        RecordingView view;
        controller.wire(view, server->url("/slow.zip"), QStringLiteral("00"));
        controller.installNow();
        QVERIFY(controller.installing && !view.enabled);
        QCOMPARE(view.installTitle, QStringLiteral("İndiriliyor..."));
        QCOMPARE(view.infos.first(), QStringLiteral("Güncelleme paketi indiriliyor... %0"));
        controller.installNow(); // ignored while installing
        QTRY_VERIFY_WITH_TIMEOUT(!controller.installing, 20000);

        // 3 * 1048576 bytes are shown as "3.00 MB", so the shown megabyte is 1048576 bytes.
        QVERIFY(view.infos.contains(QStringLiteral("İndiriliyor... %100 (3.00 / 3.00 MB)")));
        QVERIFY(view.infos.filter(QStringLiteral("İndiriliyor... %")).size() >= 3); // live, not only at the end
        QCOMPARE(view.progress.first(), 0.0);
        QVERIFY(view.infos.contains(QStringLiteral("Güvenlik (SHA-256) doğrulanıyor ve kuruluyor...")));
        // With digest "00", even a whole download fails the check and leaves the retry title and
        // enabled buttons.
        QCOMPARE(view.info(), digestFailed);
        QVERIFY(view.enabled);
        QCOMPARE(view.installTitle, QStringLiteral("Tekrar Dene"));
    }

    void archiveGoesToDiskAsItArrives() {
        UpdateFolders folders;
        const QByteArray body(4 * 1048576, 'z');
        // 4 MiB in 8 pieces 150 ms apart leaves about a second in which the file is only partly
        // received.
        server->routes["/long.zip"] = {body, 200, true, 8, 150};
        UpdateWindowController controller;
        RecordingView view;
        controller.wire(view, server->url("/long.zip"), QStringLiteral("00"));
        controller.installNow();
        // Finding between 1 MiB and less than the full size open under the temporary folder shows
        // the archive is written to disk as it arrives.
        QTRY_VERIFY_WITH_TIMEOUT(bytesOpenUnder(folders.tmp) >= 1048576 && bytesOpenUnder(folders.tmp) < body.size(),
                                 20000);
        QVERIFY(controller.installing);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.installing, 20000);
        QCOMPARE(view.info(), digestFailed);
        QCOMPARE(folders.updateFolders(), QStringList()); // nor is it kept after failing
    }

    void unannouncedLengthShowsZeroPercent() {
        // No Content-Length is sent, so the total is unknown: every progress line shows 0 percent
        // and a total of "0.00 MB", while the received amount grows to 3.00.
        server->routes["/unsized.zip"] = {QByteArray(3 * 1048576, 'y'), 200, false, 4, 30};
        UpdateWindowController controller;
        RecordingView view;
        controller.wire(view, server->url("/unsized.zip"), QStringLiteral("00"));
        controller.installNow();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.installing, 20000);
        const QStringList shown = view.infos.filter(QStringLiteral("İndiriliyor... %"));
        QVERIFY(!shown.isEmpty());
        for (const QString& line : shown)
            QVERIFY2(line.startsWith(QStringLiteral("İndiriliyor... %0 (")) && line.endsWith(QLatin1String(" / 0.00 MB)")),
                     qPrintable(line));
        QVERIFY(shown.contains(QStringLiteral("İndiriliyor... %0 (3.00 / 0.00 MB)")));
        QCOMPARE(view.info(), digestFailed);
    }

    void errorPageFailsTheDigestCheck() {
        UpdateWindowController controller;
        RecordingView view;
        // No route is set for this path, so the server answers 404 with a short body. That body
        // still reaches the digest check, not a transport error.
        controller.wire(view, server->url("/missing.zip"), QStringLiteral("00"));
        controller.installNow();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.installing, 20000);
        QCOMPARE(view.info(), digestFailed);
    }

    void transportFailuresCanBeRetriedInANewSession() {
        UpdateFolders folders;
        // This route reads the request and never answers, so with a 400 ms resource timeout the
        // attempt ends as a download error.
        server->routes["/stuck.zip"] = {{}, 200, true, 1, 0, true};
        AutoUpdater::shared().resourceTimeoutMs = 400;
        UpdateWindowController controller;
        RecordingView view;
        controller.wire(view, server->url("/stuck.zip"), QStringLiteral("00"));
        controller.installNow();
        // Kept only to compare with the session the retry uses.
        const QNetworkAccessManager* first = AutoUpdater::shared().activeSession;
        QTRY_VERIFY_WITH_TIMEOUT(!controller.installing, 10000);
        QVERIFY2(view.info().startsWith(QStringLiteral("İndirme hatası: ")), qPrintable(view.info()));
        QCOMPARE(view.installTitle, QStringLiteral("Tekrar Dene"));
        QVERIFY(view.enabled);
        // QTRY_ gives the update folder time to be removed after the failure is shown.
        QTRY_COMPARE(folders.updateFolders(), QStringList());

        // The same path now answers, so the retry reaches the server through a new session and
        // ends at the digest check.
        server->routes["/stuck.zip"] = {"now it answers"};
        controller.installNow();
        QVERIFY(AutoUpdater::shared().activeSession != first);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.installing, 10000);
        QCOMPARE(view.info(), digestFailed);
    }

    void untrustedServerIsATransportFailure() {
        AutoUpdater& updater = AutoUpdater::shared();
        // Without the test authority the TLS handshake fails, so the request never reaches the
        // server's list of requested paths.
        updater.extraCaCertificates.clear();
        UpdateWindowController controller;
        RecordingView view;
        controller.wire(view, server->url("/missing.zip"), QStringLiteral("00"));
        controller.installNow();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.installing, 10000);
        // Restored before any check that could fail and return early, so later cases still trust
        // the server.
        updater.extraCaCertificates = {ca.ca};
        QVERIFY2(view.info().startsWith(QStringLiteral("İndirme hatası: ")), qPrintable(view.info()));
        QCOMPARE(server->requested.count("/missing.zip"), 1); // only the trusted attempt got through
    }

    void verifiedArchiveCompletesAndEndsTheProcess() {
        UpdateFolders folders;
        // A real version 2.0 application archive, served in three pieces with its true digest, so
        // the install goes past the check.
        const QByteArray archive = folders.zippedApplication(QStringLiteral("2.0"));
        server->routes["/good.zip"] = {archive, 200, true, 3, 10};
        UpdateWindowController controller;
        RecordingView view;
        controller.wire(view, server->url("/good.zip"), sha256Of(archive));
        controller.installNow();
        QTRY_VERIFY_WITH_TIMEOUT(controller.completed, 20000);
        QCOMPARE(view.info(), QStringLiteral("Kurulum tamamlandı, Vellumo yeniden başlatılıyor..."));
        QCOMPARE(view.stops, 1);
        QCOMPARE(exits, 1);
        QVERIFY(controller.mayClose());
        QCOMPARE(folders.updateFolders().size(), 1);
        // The started installer finishes its work in the throw-away folder before it goes.
        folders.standIn.kill();
        folders.standIn.waitForFinished();
        // The marker file in the application folder shows the installer started the program again.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders.app + QStringLiteral("/relaunched")), 10000);
        QCOMPARE(folders.installedVersion(), QStringLiteral("2.0"));
    }
};

QTEST_GUILESS_MAIN(DownloadTest)
#include "tst_download.moc"
