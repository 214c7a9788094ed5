// Registering the bridge with the browsers: the dialog, the host records and the saved identifier.
#include "appfixture.h"
#include "heldlock.h"
#include "smalldisk.h"

#include "app/chromesetup.h"
#include "app/hostmanifest.h"
#include "core/supportfolder.h"
#include "platform/dialogs.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Three distinct well-formed identifiers of 32 letters from a to p; idP begins with p, so it sorts
// after idA and idB and shows whether merged origins come out sorted rather than in the order they
// were added.
const QString idA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString idB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
const QString idP = QStringLiteral("pponmlkjihgfedcbapponmlkjihgfedc");
// Must match the defaultExtensionId in defaultInfo, which initTestCase writes to share/info.json;
// the dialog shows this value only while no identifier has been saved.
const QString defaultId = QStringLiteral("jfgebhdkopkhfmfbbfiobhnellheggam");

QString origin(const QString& id) {
    return QStringLiteral("chrome-extension://") + id + QLatin1Char('/');
}

// A compact record carrying only the host name and origins, with no description, path or type;
// saveMergesOrigins expects a save to fill those fields in again.
QByteArray ourRecord(const QStringList& origins) {
    return QJsonDocument(QJsonObject{{"name", "com.layvo.bridge"},
                                     {"allowed_origins", QJsonArray::fromStringList(origins)}})
        .toJson(QJsonDocument::Compact);
}

// A record of ours padded with blanks to exactly `size` bytes.
QByteArray paddedRecord(qsizetype size) {
    // The blanks are trailing whitespace, so the result is still valid JSON; size must be at least
    // the record's own length. The 65536 and 65537 rows use it to find the size limit.
    const QByteArray record = ourRecord({origin(idB)});
    return record + QByteArray(size - record.size(), ' ');
}

const QByteArray defaultInfo = R"({"defaultExtensionId":"jfgebhdkopkhfmfbbfiobhnellheggam"})";
// A record under another host name: its origins must not be merged, so a save leaves only the
// typed identifier.
const QByteArray otherHost =
    R"({"name":"org.other","allowed_origins":["chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"]})";
// One of ours whose origin list holds a number; the save test expects the whole list dropped, not
// just the number, so only the typed origin remains.
const QByteArray mixedOrigins =
    R"({"name":"com.layvo.bridge","allowed_origins":["chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/",1]})";

// Waiting on the global pool first means a fresh QSettings reads what a save queued, and init's
// clear() does not race a pending write. The same organisation and application pair finds the
// settings file in savingDoesNotWaitForTheSettingsFile.
QSettings userDefaults() {
    QThreadPool::globalInstance()->waitForDone(); // the settings' writer done
    return QSettings(QStringLiteral("Vellumo"), QStringLiteral("Layvo"));
}

} // namespace

// Drives chromeSetup through seams that answer each alert at once, so every dialog and error is
// recorded in alerts() and can be checked without a user.
class TestChromeSetup : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    // Made in initTestCase only after HOME and XDG_CONFIG_HOME point into the temporary home.
    std::unique_ptr<HermeticStorage> storage;
    QString typed;       // put into the identifier field before answering
    QString fieldShown;  // what the field held when the dialog opened
    QString placeholder; // and its placeholder
    // Index of the button pressed, in the order of the dialog's button list: 0 saves, 1 closes, 2
    // removes; -1 and escapeKey are also used to dismiss it.
    int answer = 0;
    std::function<void(QWidget* accessory)> inDialog; // done in the dialog before answering
    std::unique_ptr<Seams> seams; // answers as `answer` says, after typing `typed`
    // Every alert shown since init, in order: the setup dialog comes first, and a refusal or error
    // follows as a second alert.
    QList<dialogs::Alert>& alerts() { return seams->alerts; }

    // A stand-in for the bridge program, where the records point.
    void placeBridge() {
        // The file is removed and written again so it gets owner read, write and execute. Save
        // checks the bridge before writing any record, and saveNeedsTheBridge depends on this.
        const QString bridge = hostmanifest::bridgePath();
        QFile::remove(bridge);
        writeFile(bridge, "#!/bin/sh\n");
        QVERIFY(QFile::setPermissions(bridge, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Creates missing parent folders. A failed open records a test failure, but QVERIFY returns
    // only from this helper, so the calling case keeps running.
    void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A missing or unreadable file reads as empty, so comparing with QByteArray() also covers an
    // absent record.
    QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // answer and typed are set before chromeSetup because the seam callback reads them while the
    // dialog is open; a null text leaves the field as it was shown.
    void runSetup(Work& work, int choice, const QString& text = QString()) {
        answer = choice;
        typed = text;
        chromeSetup(work);
    }

private slots:
    // The environment must be set before HermeticStorage and before any call to
    // hostmanifest::paths, so that both records resolve under the temporary home.
    void initTestCase() {
        // The records and the user default go below a home of the test's own.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
        storage = std::make_unique<HermeticStorage>();
        QDir().mkpath(applicationFolder() + QStringLiteral("/share"));
        writeFile(applicationFolder() + QStringLiteral("/share/info.json"), defaultInfo);
        placeBridge();
        // For the setup dialog (an alert with an accessory), it notes the field's shown text and
        // placeholder, types `typed` unless it is null, runs the inDialog hook, then presses
        // `answer`; alerts without an accessory are just pressed.
        seams = std::make_unique<Seams>(alertsAnsweredBy([this](const dialogs::Alert& alert) {
            if (alert.accessory) {
                auto* field = alert.accessory->findChild<QLineEdit*>();
                fieldShown = field->text();
                placeholder = field->placeholderText();
                if (!typed.isNull())
                    field->setText(typed);
                if (inDialog)
                    inDialog(alert.accessory);
            }
            return pressed(alert, answer);
        }));
    }
    // Drops the seams before the test object and its temporary home are destroyed.
    void cleanupTestCase() { seams.reset(); }
    // Each case starts with no alerts, no saved identifier and no record, so counts like one or
    // two alerts and checks for a missing extensionId concern this case alone.
    void init() {
        alerts().clear();
        userDefaults().clear();
        for (const QString& path : hostmanifest::paths())
            QFile::remove(path);
    }

    // Chrome's record comes first and Chromium's second; the other cases index [0] and [1] on this
    // order.
    void recordsAreInEveryBrowserFolder() {
        const QStringList paths = hostmanifest::paths();
        QCOMPARE(paths.size(), 2);
        QVERIFY(paths[0].endsWith("/google-chrome/NativeMessagingHosts/com.layvo.bridge.json"));
        QVERIFY(paths[1].endsWith("/chromium/NativeMessagingHosts/com.layvo.bridge.json"));
        QVERIFY(paths[0].startsWith(home.path()));
    }

    void dialogShowsTheSavedOrDefaultIdentifier() {
        Work work;
        // Closing without typing shows the default identifier and saves nothing; a save of idP
        // then makes the next opening show idP instead.
        runSetup(work, 1);
        QCOMPARE(alerts().size(), 1);
        QCOMPARE(alerts()[0].message, QStringLiteral("Chrome bağlantısı · bir defalık kurulum"));
        QCOMPARE(alerts()[0].buttons, (QStringList{"Bağlantıyı kaydet", "Kapat", "Bağlantıyı kaldır"}));
        QCOMPARE(alerts()[0].informativeText.section(u'\n', 0, 0),
                 QStringLiteral("Önce uygulamayı kalıcı bir klasöre (örneğin ~/.local’e) taşıyın."));
        QCOMPARE(placeholder, QStringLiteral("Chrome uzantısının 32 harfli kimliği"));
        QCOMPARE(fieldShown, defaultId);
        runSetup(work, 0, idP);
        runSetup(work, 1);
        QCOMPARE(fieldShown, idP);
        QCOMPARE(userDefaults().value("extensionId").toString(), idP);
    }

    // The advice to install first is given only where the program does not run from an installed
    // place: here from the build tree, then from the same folder seen through ~/.local.
    void installAdviceOnlyWhereNotInstalled_data() {
        QTest::addColumn<bool>("installed");
        QTest::newRow("build tree") << false;
        QTest::newRow("~/.local") << true;
    }
    void installAdviceOnlyWhereNotInstalled() {
        QFETCH(bool, installed);
        const QString local = home.filePath(QStringLiteral(".local"));
        // The guard removes the link even when a QVERIFY returns early, so the next row and later
        // cases do not see a leftover ~/.local.
        const auto unlink = qScopeGuard([&local] { QFile::remove(local); });
        if (installed)
            QVERIFY(QFile::link(QFileInfo(applicationFolder()).path(), local));
        Work work;
        runSetup(work, 1);
        const QStringList steps = {
            QStringLiteral("1. Chrome uzantılarını açın; Geliştirici modu’nu etkinleştirin."),
            QStringLiteral(
                "2. Paketlenmemiş öğe yükle’ye basın. Klasör seçiminde Ctrl+L ile kopyalanan uzantı "
                "klasörüne gidin."),
            QStringLiteral("3. Uzantının altındaki 32 harfli kimliği aşağıya yapıştırıp kaydedin.")};
        const QStringList advice = {
            QStringLiteral("Önce uygulamayı kalıcı bir klasöre (örneğin ~/.local’e) taşıyın."), QString()};
        QCOMPARE(alerts().size(), 1);
        // Outside an installed place the text is the advice line, then an empty line (split yields
        // an empty string for the blank), then the three steps.
        QCOMPARE(alerts()[0].informativeText.split(u'\n'), installed ? steps : advice + steps);
    }

    void installedPlaces_data() {
        QTest::addColumn<QString>("folder"); // the application folder; "~" is the home
        QTest::addColumn<bool>("installed");
        QTest::newRow("/usr") << QStringLiteral("/usr/Vellumo.app") << true;
        QTest::newRow("/usr/local") << QStringLiteral("/usr/local/Vellumo.app") << true;
        QTest::newRow("~/.local") << QStringLiteral("~/.local/Vellumo.app") << true;
        QTest::newRow("/opt") << QStringLiteral("/opt/Vellumo.app") << true;
        QTest::newRow("a folder of /opt") << QStringLiteral("/opt/vellumo/Vellumo.app") << true;
        QTest::newRow("a build tree") << QStringLiteral("~/src/vellumo/build/Vellumo.app") << false;
        QTest::newRow("a build tree in /usr/local")
            << QStringLiteral("/usr/local/src/build/Vellumo.app") << false;
        QTest::newRow("a download folder") << QStringLiteral("~/Downloads/Vellumo.app") << false;
        QTest::newRow("the home") << QStringLiteral("~/Vellumo.app") << false;
        QTest::newRow("a temporary folder") << QStringLiteral("/tmp/Vellumo.app") << false;
        QTest::newRow("a mounted medium") << QStringLiteral("/media/clerk/USB/Vellumo.app") << false;
        QTest::newRow("deep in /opt") << QStringLiteral("/opt/a/b/Vellumo.app") << false;
    }
    void installedPlaces() {
        QFETCH(QString, folder);
        QFETCH(bool, installed);
        // Rows accept the folder directly under /usr, /usr/local, ~/.local or /opt, or one level
        // deeper in /opt; /opt/a/b and a build tree under /usr/local are refused, so the judgement
        // depends on depth and not just on the prefix.
        folder.replace(u'~', home.path());
        QCOMPARE(installedToStay(folder), installed);
    }

    // The settings file is synced as it is written: a writer held back by its lock does not hold
    // the dialog's answer, the dialog shows the saved identifier at once, and the file has it once
    // the lock goes.
    void savingDoesNotWaitForTheSettingsFile() {
        const QString settings = QSettings(QStringLiteral("Vellumo"), QStringLiteral("Layvo")).fileName();
        // Keeps the settings file's lock taken, so a writer that waits for it stays blocked until
        // release.
        HeldLock lock(settings);
        Work work;
        runSetup(work, 0, idA);
        QCOMPARE(work.status(),
                 QStringLiteral(
                     "Chrome bağlantısı kaydedildi. Google Görseller’de Control+Shift+Y ile başlayın."));
        // The lock is still held after the dialog answered, so the save returned without waiting
        // for the file.
        QVERIFY(lock.held());
        runSetup(work, 1);
        // The reopened dialog shows idA while the file is still unwritten, so the shown value does
        // not come from the file.
        QCOMPARE(fieldShown, idA);
        lock.release();
        // userDefaults waits for the pool, so the write that was blocked by the lock has finished
        // by now.
        QCOMPARE(userDefaults().value("extensionId").toString(), idA);
    }

    void saveMergesOrigins_data() {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("origins");
        // Rows: blanks and a newline are trimmed; a malformed origin is dropped and the rest
        // sorted; a repeated identifier is kept once; another host's record is replaced; a list
        // that is not all text is discarded; 65536 bytes is still read.
        QTest::newRow("none, blanks and a line break around the id") << QByteArray() << "  " + idB + "\n"
                                                                     << QStringList{origin(idB)};
        QTest::newRow("ours: valid ones kept, a malformed one dropped, sorted")
            << ourRecord({origin(idP), "chrome-extension://short/", origin(idA)}) << idB
            << QStringList{origin(idA), origin(idB), origin(idP)};
        QTest::newRow("the same id again") << ourRecord({origin(idB)}) << idB << QStringList{origin(idB)};
        QTest::newRow("another host's record") << otherHost << idB << QStringList{origin(idB)};
        QTest::newRow("origins not all texts") << mixedOrigins << idB << QStringList{origin(idB)};
        QTest::newRow("exactly 65536 bytes")
            << paddedRecord(65536) << idA << QStringList{origin(idA), origin(idB)};
    }
    void saveMergesOrigins() {
        QFETCH(QByteArray, existing);
        QFETCH(QString, typed);
        QFETCH(QStringList, origins);
        // Only Chrome's record is seeded; a null QByteArray means no file at all, whereas an empty
        // but non-null one would write an empty file.
        if (!existing.isNull())
            writeFile(hostmanifest::paths().first(), existing);
        Work work;
        runSetup(work, 0, typed);
        QCOMPARE(alerts().size(), 1);
        QCOMPARE(work.status(),
                 QStringLiteral(
                     "Chrome bağlantısı kaydedildi. Google Görseller’de Control+Shift+Y ile başlayın."));
        const QByteArray chrome = readFile(hostmanifest::paths()[0]);
        // A save rewrites the whole record: host name, description, bridge path under the
        // application folder, stdio type and the merged origins.
        QJsonObject expected{{"name", "com.layvo.bridge"},
                             {"description", "Layvo Linux baglantisi"},
                             {"path", QString(applicationFolder() + "/bin/LayvoBridge")},
                             {"type", "stdio"},
                             {"allowed_origins", QJsonArray::fromStringList(origins)}};
        QCOMPARE(QJsonDocument::fromJson(chrome).object(), expected);
        // Chromium had no record: its new one allows the typed extension alone.
        expected["allowed_origins"] = QJsonArray{origin(typed.trimmed())};
        QCOMPARE(QJsonDocument::fromJson(readFile(hostmanifest::paths()[1])).object(), expected);
        // The record is written compact: no line breaks and no blank after a colon or a comma.
        QVERIFY(!chrome.contains('\n') && !chrome.contains("\": ") && !chrome.contains(", \""));
        // The identifier is saved trimmed, just as it goes into the origins.
        QCOMPARE(userDefaults().value("extensionId").toString(), typed.trimmed());
    }

    void refusedSaveChangesNothing_data() {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        const QString badId = QStringLiteral("Geçerli bir 32 harfli uzantı kimliği girin.");
        // Refused before anything is written: upper case, a letter past p, one letter short, a
        // record one byte over the limit, and truncated JSON.
        QTest::newRow("upper case") << QByteArray() << idA.toUpper() << badId;
        QTest::newRow("letter after p") << QByteArray() << QString(32, 'q') << badId;
        QTest::newRow("31 letters") << QByteArray() << idA.left(31) << badId;
        QTest::newRow("65537 bytes") << paddedRecord(65537) << idA
                                     << "Mevcut Chrome bağlantı kaydı çok büyük.";
        QTest::newRow("not JSON") << QByteArray("{\"name\":") << idA << "Kayıt geçerli bir JSON metni değil.";
    }
    void refusedSaveChangesNothing() {
        QFETCH(QByteArray, existing);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        if (!existing.isNull())
            writeFile(hostmanifest::paths().first(), existing);
        Work work;
        const QString before = work.status();
        runSetup(work, 0, typed);
        // The second alert is the refusal, titled with the application name and without buttons.
        // Status, Chrome's bytes, Chromium's absent record and the saved identifier all stay as
        // they were, so every check runs before any write.
        QCOMPARE(alerts().size(), 2);
        QCOMPARE(alerts()[1].message, QStringLiteral("Vellumo"));
        QCOMPARE(alerts()[1].informativeText, error);
        QCOMPARE(alerts()[1].buttons, QStringList());
        QCOMPARE(work.status(), before);
        QCOMPARE(readFile(hostmanifest::paths()[0]), existing.isNull() ? QByteArray() : existing);
        QVERIFY(!QFile::exists(hostmanifest::paths()[1]));
        QVERIFY(!userDefaults().contains("extensionId"));
    }

    void saveNeedsTheBridge_data() {
        QTest::addColumn<QString>("bridgeState");
        QTest::addColumn<QString>("error");
        const QString bridge = applicationFolder() + QStringLiteral("/bin/LayvoBridge");
        QTest::newRow("missing")
            << "missing"
            << "Tarayıcı köprüsü bulunamadı: " + bridge +
                   ". Uygulama klasörünü köprüsüyle birlikte kurun; bağlantı kaydedilmedi.";
        QTest::newRow("not executable")
            << "plain"
            << "Tarayıcı köprüsü çalıştırılamıyor: " + bridge + ". Bağlantı kaydedilmedi.";
        QTest::newRow("a folder") << "folder"
                                  << "Tarayıcı köprüsü çalıştırılamıyor: " + bridge +
                                         ". Bağlantı kaydedilmedi.";
    }
    void saveNeedsTheBridge() {
        QFETCH(QString, bridgeState);
        QFETCH(QString, error);
        const QString bridge = hostmanifest::bridgePath();
        // A bridge must exist here, left by initTestCase or by the previous row.
        QVERIFY(QFile::remove(bridge));
        // "plain" is written without an execute bit, since writeFile sets no permissions; "folder"
        // is a directory at the bridge's path.
        if (bridgeState == QLatin1String("plain"))
            writeFile(bridge, "#!/bin/sh\n");
        else if (bridgeState == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(bridge));
        Work work;
        const QString before = work.status();
        runSetup(work, 0, idA);
        // The bridge is restored before the comparisons, because a failing QCOMPARE returns early
        // and would leave later cases without it.
        QDir(bridge).removeRecursively();
        QFile::remove(bridge);
        placeBridge();
        QCOMPARE(alerts().size(), 2);
        QCOMPARE(alerts()[1].informativeText, error);
        QCOMPARE(work.status(), before);
        for (const QString& path : hostmanifest::paths())
            QVERIFY(!QFile::exists(path));
        QVERIFY(!userDefaults().contains("extensionId"));
    }

    // Each record merges the typed origin into its own list, not into a union of both: Chrome gets
    // idA and idP, Chromium idB and idP.
    void eachRecordKeepsItsOwnOrigins() {
        writeFile(hostmanifest::paths()[0], ourRecord({origin(idA)}));
        writeFile(hostmanifest::paths()[1], ourRecord({origin(idB)}));
        Work work;
        runSetup(work, 0, idP);
        QCOMPARE(alerts().size(), 1);
        const auto originsIn = [this](const QString& path) {
            return QJsonDocument::fromJson(readFile(path)).object().value("allowed_origins").toArray();
        };
        QCOMPARE(originsIn(hostmanifest::paths()[0]), (QJsonArray{origin(idA), origin(idP)}));
        QCOMPARE(originsIn(hostmanifest::paths()[1]), (QJsonArray{origin(idB), origin(idP)}));
    }

    // A link that leads nowhere in place of a record's folder is named for what it is, and no
    // record changes.
    void danglingFolderLinkIsNamed() {
        // Chromium's hosts folder is replaced by a link to a path under the home that does not
        // exist.
        const QString hosts = QFileInfo(hostmanifest::paths()[1]).absolutePath();
        QDir(hosts).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(hosts).absolutePath()));
        QVERIFY(QFile::link(home.filePath(QStringLiteral("unmounted/hosts")), hosts));
        Work work;
        runSetup(work, 0, idA);
        // The link is removed before the checks so a failure cannot leave it for later cases.
        QFile::remove(hosts);
        QCOMPARE(alerts().size(), 2);
        QCOMPARE(alerts()[1].informativeText,
                 QStringLiteral("Chrome bağlantı kaydının klasörü hiçbir yeri göstermeyen bir bağlantı: ") + hosts +
                     QStringLiteral(". Bağlantı değiştirilmedi."));
        // Chrome's record is not written either, so the link is found before any record changes.
        QVERIFY(!QFile::exists(hostmanifest::paths()[0]));
        // Nothing was created through the link, so the save did not make folders along it.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("unmounted"))));
        QVERIFY(!userDefaults().contains("extensionId"));
    }

    // A record that is a link stays one: the file it leads to is read and replaced.
    void linkedRecordIsFollowed() {
        // The target lies outside the browser folders; after the save Chromium's path must still
        // be a link and the target must hold the merged origins.
        const QString target = home.filePath(QStringLiteral("shared-record.json"));
        writeFile(target, ourRecord({origin(idB)}));
        QDir().mkpath(QFileInfo(hostmanifest::paths()[1]).absolutePath());
        QVERIFY(QFile::link(target, hostmanifest::paths()[1]));
        Work work;
        runSetup(work, 0, idA);
        QCOMPARE(alerts().size(), 1);
        QVERIFY(QFileInfo(hostmanifest::paths()[1]).isSymLink());
        QCOMPARE(QJsonDocument::fromJson(readFile(target)).object().value("allowed_origins").toArray(),
                 (QJsonArray{origin(idA), origin(idB)}));
        QFile::remove(target);
    }

    // A save or removal that fails on Chromium's record leaves Chrome's as it was too, and
    // nothing of the attempt behind.
    void failureChangesNoRecord_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("blocked"); // how Chromium's record is kept from changing
        QTest::addColumn<int>("error");
        // "file" makes Chromium's root folder a plain file, so its hosts folder cannot be made
        // (ENOTDIR); "read-only" mounts the hosts folder read-only (EROFS).
        QTest::newRow("save, Chromium's folder a file") << 0 << "file" << ENOTDIR;
        QTest::newRow("save, Chromium's folder read-only") << 0 << "read-only" << EROFS;
        QTest::newRow("remove, Chromium's folder read-only") << 2 << "read-only" << EROFS;
    }
    void failureChangesNoRecord() {
        QFETCH(int, choice);
        QFETCH(QString, blocked);
        QFETCH(int, error);
        const QStringList paths = hostmanifest::paths();
        const QByteArray chrome = ourRecord({origin(idA)});
        const QByteArray chromium = ourRecord({origin(idB)});
        writeFile(paths[0], chrome);
        // chromiumFolder is the NativeMessagingHosts folder and chromiumRoot the browser folder
        // above it.
        const QString chromiumFolder = QFileInfo(paths[1]).absolutePath();
        const QString chromiumRoot = QFileInfo(chromiumFolder).absolutePath();
        // Both removals are needed because a previous row may have left the root as a file or as a
        // folder.
        QFile::remove(chromiumRoot);
        QDir(chromiumRoot).removeRecursively();
        // Held in an optional so its lifetime ends before the checks and the cleanup, not at the
        // end of the case.
        std::optional<ReadOnlyFolder> readOnly;
        if (blocked == QLatin1String("file")) {
            writeFile(chromiumRoot, "x");
        } else {
            writeFile(paths[1], chromium);
            readOnly.emplace(chromiumFolder);
            // Without the rights to mount, the case is skipped after removing the folder it made.
            if (!readOnly->mounted()) {
                readOnly.reset();
                QDir(chromiumRoot).removeRecursively();
                QSKIP("needs root to mount a read-only folder");
            }
        }
        Work work;
        const QString before = work.status();
        runSetup(work, choice, idP);
        readOnly.reset();

        QCOMPARE(alerts().size(), 2);
        // The error alert shows the system's text for the expected errno.
        QCOMPARE(alerts()[1].informativeText, QString::fromLocal8Bit(strerror(error)));
        QCOMPARE(work.status(), before);
        QCOMPARE(readFile(paths[0]), chrome);
        const QDir chromeFolder = QFileInfo(paths[0]).absoluteDir();
        // QDir::Hidden is included so that a leftover hidden file from a staged write would be
        // listed; only the record may be there.
        QCOMPARE(chromeFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QFileInfo(paths[0]).fileName()});
        // In the "file" row Chromium has no record to compare; the plain file standing for its
        // root is removed instead.
        if (blocked == QLatin1String("file"))
            QVERIFY(QFile::remove(chromiumRoot));
        else
            QCOMPARE(readFile(paths[1]), chromium);
        QVERIFY(!userDefaults().contains("extensionId"));
        QDir(chromiumRoot).removeRecursively();
    }

    // Only a plain file is a record: a pipe or a folder in a record's place is never read nor
    // moved, and saving and removing say what is there.
    void somethingElseInPlaceOfARecord_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("what");
        QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("adlandırılmış bir kanal (FIFO)");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("bir klasör");
    }
    void somethingElseInPlaceOfARecord() {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        const QString chrome = hostmanifest::paths()[0];
        const QString chromium = hostmanifest::paths()[1];
        writeFile(chromium, ourRecord({origin(idB)}));
        QDir().mkpath(QFileInfo(chrome).absolutePath());
        if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(chrome).constData(), 0600), 0);
        else
            writeFile(chrome + QStringLiteral("/kept.txt"), "kept");
        // Should the pipe be opened to be read, a writer that comes and goes lets the read end.
        std::atomic<bool> done = false;
        // Opening a FIFO for writing with O_NONBLOCK fails while no reader has it open, so this
        // writer only connects once something opens the pipe to read; closing then gives that
        // reader end-of-file instead of a hang.
        std::thread writer([&] {
            while (!done) {
                const int fd = ::open(QFile::encodeName(chrome).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        Work work;
        const QString before = work.status();
        // A save and then a removal, each answered with the dialog and a refusal, gives four
        // alerts with the refusals at [1] and [3].
        runSetup(work, 0, idP);
        runSetup(work, 2);
        done = true;
        writer.join();

        const QString refusal = QStringLiteral("Chrome bağlantı kaydının yerinde ") + what +
                                QStringLiteral(" var: ") + chrome +
                                QStringLiteral(". Bağlantı değiştirilmedi.");
        QCOMPARE(alerts().size(), 4);
        QCOMPARE(alerts()[1].informativeText, refusal);
        QCOMPARE(alerts()[3].informativeText, refusal);
        QCOMPARE(work.status(), before);
        // lstat does not follow links, so the check sees the entry itself, still a pipe or a
        // folder.
        struct stat entry {};
        QVERIFY(::lstat(QFile::encodeName(chrome).constData(), &entry) == 0);
        QVERIFY(kind == QLatin1String("pipe") ? S_ISFIFO(entry.st_mode) : S_ISDIR(entry.st_mode));
        if (kind == QLatin1String("folder"))
            QCOMPARE(readFile(chrome + QStringLiteral("/kept.txt")), QByteArray("kept"));
        // QDir lists a FIFO only with QDir::System; the folder must hold nothing but the entry
        // that was there.
        QCOMPARE(QFileInfo(chrome).absoluteDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::System),
                 QStringList{QFileInfo(chrome).fileName()});
        // Chromium's record is byte-identical, so a refusal on Chrome's record stops the change to
        // both.
        QCOMPARE(readFile(chromium), ourRecord({origin(idB)}));
        QDir(chrome).removeRecursively();
        QFile::remove(chrome);
    }

    // Removal reports success both when records exist and when there is none; the status is
    // cleared each round so the message comes from that round.
    void removeDeletesEveryRecord() {
        Work work;
        runSetup(work, 0, idA);
        QVERIFY(QFile::exists(hostmanifest::paths()[1]));
        for (int round = 0; round < 2; ++round) { // the second time there is nothing to delete
            work.setStatus(QString());
            runSetup(work, 2);
            QCOMPARE(work.status(), QStringLiteral("Chrome bağlantısı kaldırıldı."));
            for (const QString& path : hostmanifest::paths())
                QVERIFY(!QFile::exists(path));
        }
    }

    // Closing (1) and dismissing (-1) save nothing even with an identifier typed into the field.
    void closeChangesNothing() {
        Work work;
        runSetup(work, 1, idA);
        runSetup(work, -1, idA);
        QVERIFY(!QFile::exists(hostmanifest::paths()[0]));
        QVERIFY(!userDefaults().contains("extensionId"));
    }

    void escapeKeepsTheLink() {
        Work work;
        runSetup(work, 0, idA);
        const QByteArray saved = readFile(hostmanifest::paths()[1]);
        // Escape keeps both the record and the status the earlier save set.
        runSetup(work, escapeKey);
        QCOMPARE(readFile(hostmanifest::paths()[1]), saved);
        QVERIFY(work.status().startsWith(QStringLiteral("Chrome bağlantısı kaydedildi.")));
    }

    // A browser that is missing or does not start is named in the status line.
    void extensionsPageThatDoesNotOpenSaysSo_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("status");
        QTest::newRow("no browser")
            << false
            << QStringLiteral("Chrome uzantıları açılamadı: Google Chrome veya Chromium bulunamadı.");
        QTest::newRow("does not start")
            << true << QStringLiteral("Chrome uzantıları açılamadı: %1 başlatılamadı.");
    }
    void extensionsPageThatDoesNotOpenSaysSo() {
        QFETCH(bool, installed);
        QFETCH(QString, status);
        // PATH holds only this temporary folder: empty, so no browser is found, or with a
        // "chromium" script whose interpreter does not exist, so it is found but cannot start.
        QTemporaryDir programs;
        const QString browser = programs.filePath(QStringLiteral("chromium"));
        if (installed) {
            writeFile(browser, "#!/nonexistent/interpreter\n");
            QVERIFY(QFile::setPermissions(browser, QFile::ReadOwner | QFile::ExeOwner));
            status = status.arg(browser);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(programs.path()));
        // Presses the button in the dialog that opens the extensions page; the status line must
        // then name the failure.
        inDialog = [](QWidget* accessory) {
            for (QAbstractButton* button : accessory->findChildren<QAbstractButton*>()) {
                if (button->text() == QStringLiteral("Chrome uzantılarını aç"))
                    button->click();
            }
        };
        Work work;
        runSetup(work, 1);
        // The hook and PATH are restored before the comparison, which may return early.
        inDialog = nullptr;
        qputenv("PATH", path);
        QCOMPARE(work.status(), status);
    }

    void copyExtensionPutsTheFolderOnTheClipboard() {
        Work work;
        // The clipboard is set to other text first, so a stale value left by an earlier run cannot
        // pass.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        copyExtension();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 applicationFolder() + QStringLiteral("/share/extension"));
    }
};

QTEST_MAIN(TestChromeSetup)
#include "tst_chromesetup.moc"
