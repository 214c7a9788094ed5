#include "documentchecknames.h"
#include "fusedisk.h"
#include "processes.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

namespace {

void writePhotos(const QString& folder, int count) {
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QImage image(160 + 20 * i, 120, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(50 * i, 180, 210));
        image.save(folder + QStringLiteral("/%1.png").arg(i), "PNG");
    }
}

// The environment of a check run on `support`, away from the user's folders and session bus.
QProcessEnvironment checkEnvironment(const QString& home, const QString& support) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELLUMO_TEST_STORAGE"), support);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("VELLUMO_LANG"), QStringLiteral("tr"));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

// The arguments of each check mode, with its folders under `home`.
QStringList checkArguments(const QString& mode, const QString& home) {
    const QString photos = home + QStringLiteral("/photos");
    writePhotos(photos, 2);
    if (mode == QLatin1String("export"))
        return {QStringLiteral("--test-photos"), photos, QStringLiteral("--export-test"), home + "/out"};
    if (mode == QLatin1String("document"))
        return {QStringLiteral("--test-photos"), photos, QStringLiteral("--document-check"), home + "/out"};
    return {QStringLiteral("--layout-check"), home + QStringLiteral("/layout.json")};
}

void addModeRows() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("export check") << "export";
    QTest::newRow("layout check") << "layout";
    QTest::newRow("document check") << "document";
}

// Runs the real program's document checks with its support folder at `support` and photos and
// report under `home`, and compares the report with `expected`; the program is ended after.
void runDocumentCheck(const QString& home, const QString& support, const QJsonObject& expected) {
#ifndef LAYVO_PROGRAM
    Q_UNUSED(home)
    Q_UNUSED(support)
    Q_UNUSED(expected)
    QSKIP("the application is not part of this build");
#else
    const QString photos = home + QStringLiteral("/fotoğraflar");
    const QString out = home + QStringLiteral("/çıktı");
    writePhotos(photos, 3);
    QProcess layvo;
    // No session bus: the run must not reach an instance that is already running.
    layvo.setProcessEnvironment(checkEnvironment(home, support));
    layvo.setStandardOutputFile(QProcess::nullDevice());
    layvo.setStandardErrorFile(QProcess::nullDevice());
    layvo.start(QStringLiteral(LAYVO_PROGRAM),
                {QStringLiteral("--test-photos"), photos, QStringLiteral("--document-check"), out});
    QVERIFY(layvo.waitForStarted());
    const auto ended = qScopeGuard([&layvo] {
        layvo.kill();
        layvo.waitForFinished(10000);
    });

    const QString file = out + QStringLiteral("/document-check.json");
    QVERIFY(QTest::qWaitFor([&file] { return !readReport(file).isEmpty(); }, 40000));
    QCOMPARE(readReport(file), expected);
    QCOMPARE(QFile::exists(out + QStringLiteral("/layout-check.json")), true);
    if (expected.contains(QLatin1String("checks")))
        QVERIFY(QFileInfo(support + QStringLiteral("/Projects/Tam çalışma.vellumo/project.json")).isFile());
    // The checks never quit the application, on either outcome: it is still running, and the
    // test ends it.
    QTest::qWait(300);
    QVERIFY2(stillRunning(layvo), "the program ended");
#endif
}

} // namespace

Q_DECLARE_METATYPE(FuseDisk::Kind)

// The real program runs the document checks offscreen, on its own support folder.
class DocumentCheckRunTest : public QObject {
    Q_OBJECT

private slots:
    void commandLineWritesTheReport_data() {
        QTest::addColumn<bool>("blockLibrary");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("passes") << false << QJsonObject{{QStringLiteral("checks"), documentCheckNames()}};
        // A plain file where the library folder belongs: the save into it cannot start.
        QTest::newRow("library cannot be made")
            << true << QJsonObject{{QStringLiteral("error"), QString::fromLocal8Bit(strerror(ENOTDIR))}};
    }
    void commandLineWritesTheReport() {
        QFETCH(bool, blockLibrary);
        QFETCH(QJsonObject, expected);
        QTemporaryDir home;
        const QString support = home.filePath(QStringLiteral("support"));
        QVERIFY(QDir().mkpath(support));
        if (blockLibrary) {
            QFile blocker(support + QStringLiteral("/Projects"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        runDocumentCheck(home.path(), support, expected);
    }

    // The same with the support folder on a disk that Linux mounts through FUSE: its library,
    // records and sessions there, the work saved twice into the library and opened again.
    void commandLineWithSupportOnFuseDisks_data() { addFuseDiskRows(); }
    void commandLineWithSupportOnFuseDisks() {
        QTemporaryDir home;
        MOUNT_FUSE_DISK(disk, home.filePath(QStringLiteral("disk")));
        if (kind == FuseDisk::Kind::Fat)
            QSKIP("fusefat takes no names outside ASCII (EPERM), and the check's library bundle is \"Tam "
                  "çalışma\"");
        // Ended before the disk is unmounted, so that nothing holds it.
        runDocumentCheck(home.path(), disk.folder() + QStringLiteral("/support"),
                         QJsonObject{{QStringLiteral("checks"), documentCheckNames()}});
    }

    // Nobody answers an offer window during a check run: an application folder that names an
    // offer address gets no request from it, past the moment a normal start would fetch.
    void checkRunsFetchNoOffers_data() { addModeRows(); }
    void checkRunsFetchNoOffers() {
#ifndef LAYVO_PROGRAM
        QSKIP("the application is not part of this build");
#else
        QFETCH(QString, mode);
        QTcpServer offers;
        QVERIFY(offers.listen(QHostAddress::LocalHost));
        int requests = 0;
        connect(&offers, &QTcpServer::newConnection, &offers, [&offers, &requests] {
            while (QTcpSocket* socket = offers.nextPendingConnection()) {
                ++requests;
                socket->close();
            }
        });
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("Vellumo.app"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/bin")) &&
                QDir().mkpath(folder + QStringLiteral("/share")));
        const QString program = folder + QStringLiteral("/bin/Layvo");
        QVERIFY(QFile::copy(QStringLiteral(LAYVO_PROGRAM), program));
        QFile info(folder + QStringLiteral("/share/info.json"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        const QByteArray record =
            QJsonDocument(
                QJsonObject{{QStringLiteral("updateOfferURL"),
                             QStringLiteral("https://127.0.0.1:%1/offer.json").arg(offers.serverPort())}})
                .toJson();
        QCOMPARE(info.write(record), record.size());
        info.close();

        QProcess layvo;
        layvo.setProcessEnvironment(checkEnvironment(home.path(), home.filePath(QStringLiteral("support"))));
        layvo.setStandardOutputFile(QProcess::nullDevice());
        layvo.setStandardErrorFile(QProcess::nullDevice());
        layvo.start(program, checkArguments(mode, home.path()));
        QVERIFY(layvo.waitForStarted());
        // A normal start fetches three seconds after launching.
        QTest::qWait(5000);
        QCOMPARE(requests, 0);
        QVERIFY2(stillRunning(layvo), "the program ended");
        layvo.kill();
        QVERIFY(layvo.waitForFinished(10000));
#endif
    }

    // A check run whose support folder, or the document checks' report folder, cannot be made
    // ends at once, says why on standard error and reports failure through its exit status.
    void unmakeableFolderFailsTheRun_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("reportFolder"); // else the support folder is the one blocked
        for (const char* mode : {"export", "layout", "document"})
            QTest::addRow("%s check, support folder", mode) << QString::fromLatin1(mode) << false;
        QTest::newRow("document check, report folder") << QStringLiteral("document") << true;
    }
    void unmakeableFolderFailsTheRun() {
#ifndef LAYVO_PROGRAM
        QSKIP("the application is not part of this build");
#else
        QFETCH(QString, mode);
        QFETCH(bool, reportFolder);
        QTemporaryDir home;
        QFile blocker(home.filePath(QStringLiteral("plain file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString blocked =
            blocker.fileName() + (reportFolder ? QStringLiteral("/report") : QStringLiteral("/support"));
        QStringList arguments = checkArguments(mode, home.path());
        if (reportFolder)
            arguments.last() = blocked;
        QProcess layvo;
        layvo.setProcessEnvironment(
            checkEnvironment(home.path(), reportFolder ? home.filePath(QStringLiteral("support")) : blocked));
        layvo.setStandardOutputFile(QProcess::nullDevice());
        layvo.start(QStringLiteral(LAYVO_PROGRAM), arguments);
        QVERIFY(layvo.waitForStarted());
        const bool ended = layvo.waitForFinished(20000);
        if (!ended) {
            layvo.kill();
            layvo.waitForFinished(10000);
        }
        QVERIFY(ended);
        QCOMPARE(layvo.exitStatus(), QProcess::NormalExit);
        QVERIFY(layvo.exitCode() != 0);
        const QString errors = QString::fromUtf8(layvo.readAllStandardError());
        QVERIFY2(errors.contains(blocked), qPrintable(errors));
        QVERIFY2(errors.contains(QString::fromLocal8Bit(strerror(ENOTDIR))), qPrintable(errors));
#endif
    }
};

QTEST_MAIN(DocumentCheckRunTest)
#include "tst_documentchecks.moc"
