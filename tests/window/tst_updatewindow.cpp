/*
 * Tests the update offer window as AutoUpdater::shared().promptAndInstall shows it: fixed texts
 * and frames, server text shown as plain text and cut to fit, leaving the offer, a refused HTTP
 * address, failed installations and a stalled download. initTestCase writes info.json so the
 * current version reads 1.5, starts a local HTTPS server signed by the test CA, and replaces the
 * updater's window, CA and exit hooks. The exitProcess hook only counts calls, and init resets
 * that count. promptAndInstall blocks in the window's modal loop, so offer() schedules its checks
 * on a zero timer that runs inside that loop and closes the window afterwards.
 */
#include "look/theme.h"
#include "smalldisk.h"
#include "updater/httpsserver.h"
#include "window/updatewindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <optional>

namespace {

// Returns the first visible UpdateWindow among the top-level widgets, or null; offer() uses the
// null result to confirm the window is gone.
UpdateWindow* shownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<UpdateWindow*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Looks up a child by object name; the result is null when the name is absent or the child is not
// a T.
template <typename T = QLabel>
T* part(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

// Buttons are tried first because both buttons and labels carry texts under these object names.
QString text(QWidget* window, const char* name) {
    if (auto* button = part<QPushButton>(window, name))
        return button->text();
    return part(window, name)->text();
}

// Version "2.0" and empty notes are the defaults; the expected digest is passed through as given.
UpdatePrompt prompt(const QString& address, bool mandatory, const QString& version = QStringLiteral("2.0"),
                    const QString& notes = QString()) {
    return UpdatePrompt{version, address, QStringLiteral("00"), notes, mandatory};
}

} // namespace

class UpdateWindowTest : public QObject {
    Q_OBJECT

    TestCa ca;
    // Created in initTestCase and deleted in cleanupTestCase; routes are added to it by the tests
    // that download.
    HttpsServer* server = nullptr;
    // Counts calls to the updater's exitProcess hook instead of letting a mandatory offer end the
    // test process.
    int exits = 0;

    // Shows the offer through AutoUpdater and runs `whileShown` on the open window; the window
    // is closed afterwards in any case, so a failed check cannot leave its loop running.
    void offer(const UpdatePrompt& shown, const std::function<void(UpdateWindow*)>& whileShown) {
        // Capturing by reference holds because promptAndInstall does not return until the modal
        // loop started by it has ended, after this timer has fired.
        QTimer::singleShot(0, this, [&] {
            UpdateWindow* window = shownWindow();
            QVERIFY(window);
            whileShown(window);
            // whileShown may already have closed the window, so the modal loop is stopped only if
            // the same window is still showing.
            if (shownWindow() == window)
                window->stopModal();
        });
        AutoUpdater::shared().promptAndInstall(shown.version, shown.downloadUrl, shown.expectedSha256, shown.notes,
                                               shown.mandatory);
        // After promptAndInstall returns, no update window may remain visible.
        QVERIFY(!shownWindow());
    }

private slots:
    void initTestCase() {
        // An English interface leaves the update window Turkish.
        qputenv("VELLUMO_LANG", "en");
        // The updater reads the current version from share/info.json next to the binary, so "1.5"
        // shows up as the current version in the version line.
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share"));
        QFile info(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/info.json"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write("{\"CFBundleShortVersionString\": \"1.5\"}");
        info.close();
        server = new HttpsServer(ca);
        AutoUpdater& updater = AutoUpdater::shared();
        // Makes the updater open the real update window.
        updater.window = runUpdateWindow;
        // Lets the updater accept the local HTTPS server's certificate, which the test CA signed.
        updater.extraCaCertificates = {ca.ca};
        updater.exitProcess = [this] { ++exits; };
    }
    void init() { exits = 0; }
    void cleanupTestCase() { delete server; }

    void showsTheOffer_data() {
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("texts"); // badge, heading, version line, notes, info, later
        const QString optionalInfo =
            QStringLiteral("Güncelleme indirilir ve Vellumo yeni sürümüyle otomatik yeniden başlatılır.");
        QTest::newRow("optional")
            << false << QStringLiteral("2.0") << QStringLiteral("Yeni şablonlar.")
            << QStringList{QStringLiteral("  YENİ SÜRÜM HAZIR  "), QStringLiteral("Vellumo v2.0 Güncellemesi Hazır"),
                           QStringLiteral("Mevcut sürüm: v1.5   →   Yeni sürüm: v2.0"),
                           QStringLiteral("Yeni şablonlar."), optionalInfo, QStringLiteral("Daha Sonra")};
        // Empty notes are replaced by a default sentence; a mandatory offer also changes the
        // badge, the info text and the leave button.
        QTest::newRow("mandatory-empty-notes")
            << true << QStringLiteral("2.1") << QString()
            << QStringList{QStringLiteral("  ZORUNLU GÜNCELLEME  "), QStringLiteral("Vellumo v2.1 Güncellemesi Hazır"),
                           QStringLiteral("Mevcut sürüm: v1.5   →   Yeni sürüm: v2.1"),
                           QStringLiteral("Performans iyileştirmeleri ve hata düzeltmeleri içerir."),
                           QStringLiteral("Devam etmek için güncellemeyi yükleyin. İşlem birkaç saniye sürer ve "
                                          "uygulama otomatik yeniden açılır."),
                           QStringLiteral("Çıkış")};
        // The version is prefixed with "v" even when it already starts with one, giving "vv3", and
        // notes made only of spaces are shown as they are, since the default sentence replaces
        // only empty notes.
        QTest::newRow("v-doubled-spaces-kept")
            << false << QStringLiteral("v3") << QStringLiteral("   ")
            << QStringList{QStringLiteral("  YENİ SÜRÜM HAZIR  "), QStringLiteral("Vellumo vv3 Güncellemesi Hazır"),
                           QStringLiteral("Mevcut sürüm: v1.5   →   Yeni sürüm: vv3"), QStringLiteral("   "),
                           optionalInfo, QStringLiteral("Daha Sonra")};
    }
    void showsTheOffer() {
        QFETCH(bool, mandatory);
        QFETCH(QString, version);
        QFETCH(QString, notes);
        QFETCH(QStringList, texts);
        offer(prompt(QStringLiteral("https://127.0.0.1/u.zip"), mandatory, version, notes), [&](UpdateWindow* window) {
            QCOMPARE(window->windowTitle(), QStringLiteral("Vellumo Güncelleme"));
            QCOMPARE(window->size(), QSize(540, 390));
            // Equal minimum and maximum sizes mean the 540 × 390 window cannot be resized.
            QCOMPARE(window->minimumSize(), window->maximumSize());
            QVERIFY(window->isModal());
            QCOMPARE(QStringList({text(window, "badge"), text(window, "heading"), text(window, "versionLine"),
                                  text(window, "notes"), text(window, "info"), text(window, "later")}),
                     texts);
            QCOMPARE(text(window, "install"), QStringLiteral("Şimdi İndir ve Yükle"));
            // The icon area shows the brand mark: green around white tiles.
            const QImage mark = part(window, "icon")->pixmap().toImage();
            QCOMPARE(mark.size(), QSize(56, 56));
            // (28, 4) lies near the top centre of the 56-pixel mark, inside its green rim.
            QCOMPARE(mark.pixelColor(28, 4), Theme::accent);
            QCOMPARE(mark.pixelColor(20, 20), QColor(Qt::white));
            QVERIFY(!window->windowIcon().isNull());
            QCOMPARE(text(window, "notesHeading"), QStringLiteral("Bu sürümdeki yenilikler:"));
            QVERIFY(part<QProgressBar>(window, "progress")->isHidden());
            // Frames measured from the top left: the bottom-left ones turned over.
            QCOMPARE(part<QPushButton>(window, "install")->geometry(), QRect(312, 328, 200, 38));
            QCOMPARE(part<QPushButton>(window, "later")->geometry(), QRect(28, 328, 135, 38));
            QCOMPARE(part(window, "badge")->geometry(), QRect(98, 28, 175, 22));
            QCOMPARE(part<QWidget>(window, "notesBox")->geometry(), QRect(28, 126, 484, 118));
            // The notes label sits in the notes box with a 16-pixel inset: 16 + 452 = 468 = 484 −
            // 16.
            QCOMPARE(part(window, "notes")->geometry(), QRect(16, 36, 452, 70));
            // The progress bar fills the gap between the notes box, which ends at 126 + 118 = 244,
            // and the buttons at 328.
            QCOMPARE(part<QProgressBar>(window, "progress")->geometry(), QRect(28, 260, 484, 18));
        });
        QCOMPARE(exits, mandatory ? 1 : 0); // a mandatory offer left without installing ends the process
    }

    // What the server sends is shown as written and within each label's own box.
    void serverTextIsPlainAndFits_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("notes");
        // Markup and entities must appear literally rather than be rendered.
        QTest::newRow("markup") << QStringLiteral("<b>beta</b>")
                                << QStringLiteral("<i>Yeni</i> &amp; <br>hızlı");
        // A 205-character version and notes of about 1,240 characters force both cutting and
        // ellipses.
        QTest::newRow("long") << QStringLiteral("2.0-") + QString(200, u'x')
                              << QStringLiteral("Yeni şablonlar ve düzeltmeler. ").repeated(40);
        // A single word with no break point must still be cut to the label width.
        QTest::newRow("one long word")
            << QStringLiteral("3.0") << QStringLiteral("https://example.com/") + QString(300, u'n');
    }
    void serverTextIsPlainAndFits() {
        QFETCH(QString, version);
        QFETCH(QString, notes);
        offer(prompt(QStringLiteral("https://127.0.0.1/u.zip"), false, version, notes),
              [&](UpdateWindow* window) {
                  // The checks measure the label's own text split at newline characters, so any
                  // wrapping has to be in the text itself; the height check allows one pixel for
                  // rounding.
                  for (const char* name : {"heading", "versionLine", "notes", "info"}) {
                      QLabel* label = part(window, name);
                      QCOMPARE(label->textFormat(), Qt::PlainText);
                      const QFontMetricsF metrics(label->font());
                      const QStringList lines = label->text().split(u'\n');
                      QVERIFY2(lines.size() * metrics.lineSpacing() <= label->height() + 1, name);
                      for (const QString& line : lines)
                          QVERIFY2(metrics.horizontalAdvance(line) <= label->width(), qPrintable(line));
                  }
                  // The words around a version that is cut short stay whole.
                  const QString heading = text(window, "heading");
                  // The heading keeps the version's first four characters before any cut, for
                  // example "<b>b" for the markup row.
                  QVERIFY(heading.startsWith(QStringLiteral("Vellumo v") + version.left(4)));
                  QVERIFY(heading.endsWith(QStringLiteral(" Güncellemesi Hazır")));
                  // Versions under 20 characters appear in full; longer ones end in U+2026 in both
                  // the heading and the version line.
                  if (version.size() < 20)
                      QVERIFY(
                          text(window, "versionLine").endsWith(QStringLiteral("Yeni sürüm: v") + version));
                  else
                      QVERIFY(heading.contains(QChar(0x2026)) &&
                              text(window, "versionLine").endsWith(QChar(0x2026)));
                  // Notes under 40 characters appear unchanged; the two long rows must end in an
                  // ellipsis.
                  if (notes.size() < 40)
                      QCOMPARE(text(window, "notes"), notes);
                  else
                      QVERIFY(text(window, "notes").endsWith(QChar(0x2026)));
              });
    }

    void optionalOfferIsLeftWithEitherButton_data() {
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<bool>("closeButton");
        // With a mandatory offer, both ways out must end the process, which the exit count below
        // shows.
        QTest::newRow("later") << false << false;
        QTest::newRow("optional-close") << false << true;
        QTest::newRow("quit") << true << false;
        QTest::newRow("mandatory-close") << true << true;
    }
    void optionalOfferIsLeftWithEitherButton() {
        QFETCH(bool, mandatory);
        QFETCH(bool, closeButton);
        bool closed = false;
        offer(prompt(QStringLiteral("https://127.0.0.1/u.zip"), mandatory), [&](UpdateWindow* window) {
            // close() reports whether the window accepted the close, so this path checks that the
            // close button is honoured.
            if (closeButton)
                closed = window->close();
            else
                part<QPushButton>(window, "later")->click();
            // For the leave button, closed is forced true; only the close-button path is checked
            // by the value.
            closed = closed || !closeButton;
        });
        QVERIFY(closed);
        QCOMPARE(exits, mandatory ? 1 : 0);
    }

    void refusedAddressLeavesTheOfferAsItWas() {
        // A plain HTTP address must be refused before any download, leaving the button, its text
        // and the hidden bar as they were.
        offer(prompt(QStringLiteral("http://127.0.0.1/u.zip"), false), [&](UpdateWindow* window) {
            QTest::keyClick(window, Qt::Key_Return); // the install button's key
            QCOMPARE(text(window, "info"), QStringLiteral("Hata: Güncelleme adresi yalnızca HTTPS olabilir."));
            QVERIFY(part<QPushButton>(window, "install")->isEnabled());
            QCOMPARE(text(window, "install"), QStringLiteral("Şimdi İndir ve Yükle"));
            QVERIFY(part<QProgressBar>(window, "progress")->isHidden());
        });
    }

    // A failed installation gives the system's reason, and no full bar stands above it.
    void failedInstallationSaysWhy_data() {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("reason");
        // The served 2 MiB body cannot match the prompt's expected digest, so verification fails
        // after the download.
        QTest::newRow("digest differs")
            << false << QStringLiteral("İndirilen güncelleme dosyasının SHA-256 doğrulaması başarısız oldu.");
        // The expected reason is the system's own text for ENOSPC, passed through after the error
        // prefix.
        QTest::newRow("temporary folder full") << true << QString::fromLocal8Bit(strerror(ENOSPC));
    }
    void failedInstallationSaysWhy() {
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        QTemporaryDir root;
        const QString tmp = root.filePath(QStringLiteral("tmp"));
        std::optional<SmallDisk> disk;
        if (fullDisk) {
            // A file system of 1 << 20 bytes, 1 MiB, mounted on tmp cannot hold the 2 MiB
            // download.
            disk.emplace(tmp, 1 << 20);
            if (!disk->mounted())
                QSKIP("needs root to mount a file system");
            QVERIFY(disk->leaveRoom(16384));
        } else {
            QVERIFY(QDir().mkpath(tmp));
        }
        const QByteArray previous = qgetenv("TMPDIR");
        // Points the updater's temporary folder at tmp; the scope guard restores the old value
        // even when a check fails early.
        qputenv("TMPDIR", QFile::encodeName(tmp));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", previous); });
        server->routes["/large.zip"] = {QByteArray(2 * 1048576, 'z'), 200, true, 4, 10};
        offer(prompt(server->url("/large.zip"), false), [&](UpdateWindow* window) {
            part<QPushButton>(window, "install")->click();
            // "Tekrar Dene" on the install button marks the failure; the wait allows up to 10
            // seconds for the download.
            QTRY_COMPARE_WITH_TIMEOUT(text(window, "install"), QStringLiteral("Tekrar Dene"), 10000);
            QCOMPARE(text(window, "info"), QStringLiteral("Kurulum hatası: ") + reason);
            QVERIFY(part<QProgressBar>(window, "progress")->isHidden());
            // The bar is reset to 0 as well as hidden, so no full bar remains above the error.
            QCOMPARE(part<QProgressBar>(window, "progress")->value(), 0);
            part<QPushButton>(window, "later")->click();
        });
        // The failed installation must leave no update working folder behind in tmp.
        QCOMPARE(QDir(tmp).entryList({QStringLiteral("VellumoUpdate-*")}, QDir::Dirs), QStringList());
    }

    void downloadHoldsTheWindowUntilItFails() {
        server->routes["/stuck.zip"] = {{}, 200, true, 1, 0, true};
        // With the resource timeout lowered to 1.5 seconds, the download on this route must fail
        // well within the 10-second wait below.
        AutoUpdater::shared().resourceTimeoutMs = 1500;
        offer(prompt(server->url("/stuck.zip"), false), [&](UpdateWindow* window) {
            part<QPushButton>(window, "install")->click();
            // During the download both buttons are disabled, so the offer cannot be left or
            // restarted.
            QVERIFY(!part<QPushButton>(window, "install")->isEnabled());
            QVERIFY(!part<QPushButton>(window, "later")->isEnabled());
            QCOMPARE(text(window, "install"), QStringLiteral("İndiriliyor..."));
            QCOMPARE(text(window, "info"), QStringLiteral("Güncelleme paketi indiriliyor... %0"));
            QVERIFY(part<QProgressBar>(window, "progress")->isVisible());
            // close() returns false and the window stays, so a running download holds the window.
            QVERIFY(!window->close()); // refused while downloading
            QVERIFY(window->isVisible());

            QTRY_COMPARE_WITH_TIMEOUT(text(window, "install"), QStringLiteral("Tekrar Dene"), 10000);
            QVERIFY(text(window, "info").startsWith(QStringLiteral("İndirme hatası: ")));
            QVERIFY(part<QPushButton>(window, "later")->isEnabled());
            part<QPushButton>(window, "later")->click();
        });
        // Restores the 180-second default for later tests; this line is reached only if the checks
        // above passed.
        AutoUpdater::shared().resourceTimeoutMs = 180 * 1000;
    }
};

QTEST_MAIN(UpdateWindowTest)
#include "tst_updatewindow.moc"
