// The whole update from the outside: the real program, started from a copy of the build's
// application folder, fetches an offer from a local HTTPS server, takes it when Return is
// pressed in its update window, installs a newer folder built here, ends with status 0, and the
// program started in its place reads its own share/info.json.
#include "httpsserver.h"
#include "processes.h"

#include <QProcess>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <csignal>

namespace {

bool copyFolder(const QString& from, const QString& to) {
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    return copy.waitForFinished(30000) && copy.exitCode() == 0;
}

void writeInfo(const QString& folder, const QByteArray& version, const QString& offer, const QString& ca) {
    QFile info(folder + QStringLiteral("/share/info.json"));
    QVERIFY(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
    info.write("{\"CFBundleShortVersionString\": \"" + version + "\", \"updateOfferURL\": \"" + offer.toUtf8() +
               "\", \"updateCaCertificates\": \"" + ca.toUtf8() + "\"}");
}


bool pressReturnIn(const QString& title) {
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), title});
    if (!search.waitForFinished(10000) || search.exitCode() != 0)
        return false;
    const QByteArray window = search.readAllStandardOutput().trimmed().split('\n').last();
    QProcess press;
    press.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::fromLatin1(window),
                                            QStringLiteral("key"), QStringLiteral("--window"),
                                            QString::fromLatin1(window), QStringLiteral("Return")});
    return press.waitForFinished(10000) && press.exitCode() == 0;
}

// Copies the build's application folder to "install/Vellumo.app" in `root`, as version 1.0 that
// fetches the server's "/offer.json", and zips another copy, as version 9.9.9 that fetches
// "/after.json" (a request there is the new program running); the archive's bytes, empty when
// it could not be made.
QByteArray installedAndNewer(const QTemporaryDir& root, const HttpsServer& server, const TestCa& ca) {
    const QString app = root.filePath(QStringLiteral("install/Vellumo.app"));
    const QString stage = root.filePath(QStringLiteral("stage"));
    const QString build = QFileInfo(QStringLiteral(LAYVO_BINARY)).absolutePath() + QStringLiteral("/..");
    if (!QDir().mkpath(root.filePath(QStringLiteral("install"))) || !QDir().mkpath(stage) ||
        !QDir().mkpath(root.filePath(QStringLiteral("tmp"))) || !copyFolder(build, app) ||
        !copyFolder(build, stage + QStringLiteral("/Vellumo.app")))
        return {};
    writeInfo(app, "1.0", server.url("/offer.json"), ca.caFile());
    writeInfo(stage + QStringLiteral("/Vellumo.app"), "9.9.9", server.url("/after.json"), ca.caFile());
    QProcess zip;
    zip.setWorkingDirectory(stage);
    zip.start(QStringLiteral("zip"),
              {QStringLiteral("-qry"), QStringLiteral("../update.zip"), QStringLiteral("Vellumo.app")});
    if (!zip.waitForFinished(60000) || zip.exitCode() != 0)
        return {};
    QFile archive(root.filePath(QStringLiteral("update.zip")));
    return archive.open(QIODevice::ReadOnly) ? archive.readAll() : QByteArray();
}

// Starts the program of the application folder `app` on a display, with its support, home and
// temporary folders in `root`.
void startIn(QProcess& layvo, const QString& app, const QTemporaryDir& root) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELLUMO_TEST_STORAGE"), root.filePath(QStringLiteral("support")));
    environment.insert(QStringLiteral("HOME"), root.path());
    environment.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    layvo.setProcessEnvironment(environment);
    layvo.setStandardOutputFile(QProcess::nullDevice());
    layvo.setStandardErrorFile(QProcess::nullDevice());
    layvo.start(app + QStringLiteral("/bin/Layvo"), {});
}

// The offer of version 9.9.9 whose archive is the server's "/update.zip".
QByteArray offerRecord(const HttpsServer& server, const QByteArray& digest) {
    return "{\"available\":true,\"version\":\"9.9.9\",\"downloadUrl\":\"" +
           server.url("/update.zip").toUtf8() + "\",\"sha256\":\"" + digest + "\"}";
}

// Starts the program, which fetches the offer; then Return is pressed in its update window, as a
// person takes the offer, and the download begins.
void startAndTakeTheOffer(QProcess& layvo, const QString& app, const QTemporaryDir& root,
                          const HttpsServer& server) {
    startIn(layvo, app, root);
    QVERIFY(layvo.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(server.requested.contains("/offer.json"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(pressReturnIn(QStringLiteral("Vellumo Güncelleme")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(server.requested.contains("/update.zip"), 10000);
}

// The unzip that unpacks into an update folder for the process `parent`: its process id, or 0.
qint64 unpackingUnzip(qint64 parent) {
    for (const qint64 pid : processesOf(QStringLiteral("/usr/bin/unzip"))) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile line(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !line.open(QIODevice::ReadOnly))
            continue;
        // The parent's id is the second field after the program's name in parentheses.
        const QByteArray fields = stat.readAll();
        const qint64 ppid = fields.mid(fields.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
        if (ppid == parent && line.readAll().split('\0').contains("-d"))
            return pid;
    }
    return 0;
}

bool canPressKeys() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() &&
           !qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace

class EndToEndInstall : public QObject {
    Q_OBJECT

private slots:
    void installsAndRelaunchesTheNewVersion() {
        if (!canPressKeys())
            QSKIP("needs an X display and xdotool to press the window's key");
        TestCa ca;
        HttpsServer server(ca);
        QTemporaryDir root;
        const QString app = root.filePath(QStringLiteral("install/Vellumo.app"));
        const QByteArray archive = installedAndNewer(root, server, ca);
        QVERIFY(!archive.isEmpty());
        const QByteArray digest = QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex();
        server.routes["/update.zip"] = {archive, 200, true, 8, 20};
        server.routes["/offer.json"] = {offerRecord(server, digest)};
        server.routes["/after.json"] = {"{\"available\":false}"};

        QProcess layvo;
        startAndTakeTheOffer(layvo, app, root, server);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(layvo.state() == QProcess::NotRunning, 30000);
        QCOMPARE(layvo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(layvo.exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(server.requested.contains("/after.json"), 30000);
        const QList<qint64> relaunched = processesOf(app + QStringLiteral("/bin/Layvo"));
        for (const qint64 pid : relaunched)
            ::kill(pid_t(pid), SIGTERM);
        QCOMPARE(relaunched.size(), 1);
        QFile info(app + QStringLiteral("/share/info.json"));
        QVERIFY(info.open(QIODevice::ReadOnly));
        QVERIFY(info.readAll().contains("\"9.9.9\""));
        QVERIFY(!QFile::exists(app + QStringLiteral(".bak")));
        QTRY_VERIFY_WITH_TIMEOUT(processesOf(app + QStringLiteral("/bin/Layvo")).isEmpty(), 10000);
    }

    // The program ended while it unpacks the checked archive (its unzip held still, so the
    // moment is sure): a quit signal removes the update folder before the program ends, and
    // after a kill the next start removes it. No update is installed either way.
    void endedDuringTheUnpackLeavesNoUpdateFolder_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("quit signal") << int(SIGTERM);
        QTest::newRow("killed") << int(SIGKILL);
    }
    void endedDuringTheUnpackLeavesNoUpdateFolder() {
        QFETCH(int, signal);
        if (!canPressKeys())
            QSKIP("needs an X display and xdotool to press the window's key");
        TestCa ca;
        HttpsServer server(ca);
        QTemporaryDir root;
        const QString app = root.filePath(QStringLiteral("install/Vellumo.app"));
        const QDir tmp(root.filePath(QStringLiteral("tmp")));
        const QByteArray archive = installedAndNewer(root, server, ca);
        QVERIFY(!archive.isEmpty());
        const QByteArray digest = QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex();
        server.routes["/update.zip"] = {archive};
        server.routes["/offer.json"] = {offerRecord(server, digest)};

        QProcess layvo;
        const auto leftovers = qScopeGuard([&app] {
            for (const qint64 pid : processesOf(app + QStringLiteral("/bin/Layvo")))
                ::kill(pid_t(pid), SIGKILL);
        });
        startAndTakeTheOffer(layvo, app, root, server);
        if (QTest::currentTestFailed())
            return;
        qint64 unzip = 0;
        QVERIFY(QTest::qWaitFor([&] { return (unzip = unpackingUnzip(layvo.processId())) != 0; }, 20000));
        QCOMPARE(::kill(pid_t(unzip), SIGSTOP), 0);
        const QStringList updates{QStringLiteral("VellumoUpdate-*")};
        QCOMPARE(tmp.entryList(updates, QDir::Dirs).size(), 1);
        const QString folder = tmp.filePath(tmp.entryList(updates, QDir::Dirs).first());
        QVERIFY(QFileInfo(folder + QStringLiteral("/extracted")).isDir());

        ::kill(pid_t(layvo.processId()), signal);
        const bool ended = layvo.waitForFinished(10000);
        // The unzip goes with the program, even one killed; a stopped one still takes SIGKILL.
        const bool unzipEnded = QTest::qWaitFor(
            [unzip] { return !QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(unzip)); }, 5000);
        ::kill(pid_t(unzip), SIGCONT);
        if (!ended)
            QVERIFY(layvo.waitForFinished(20000));
        QVERIFY(ended);
        QVERIFY(unzipEnded);
        if (signal == SIGTERM) {
            QCOMPARE(layvo.exitStatus(), QProcess::NormalExit);
            QCOMPARE(layvo.exitCode(), 0);
        } else {
            server.routes["/offer.json"] = {"{\"available\":false}"};
            startIn(layvo, app, root);
            QVERIFY(layvo.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(server.requested.count("/offer.json") == 2, 20000);
            ::kill(pid_t(layvo.processId()), SIGTERM);
            QVERIFY(layvo.waitForFinished(20000));
        }
        QCOMPARE(tmp.entryList(updates, QDir::Dirs | QDir::Hidden), QStringList());
        QVERIFY(!QFileInfo::exists(app + QStringLiteral(".new")));
        QFile info(app + QStringLiteral("/share/info.json"));
        QVERIFY(info.open(QIODevice::ReadOnly));
        QVERIFY(info.readAll().contains("\"1.0\""));
    }

    // A request to end that comes while the archive is arriving ends the program as always, and
    // the attempt's update folder goes with it.
    void quitDuringTheDownloadLeavesNoUpdateFolder() {
        if (!canPressKeys())
            QSKIP("needs an X display and xdotool to press the window's key");
        TestCa ca;
        HttpsServer server(ca);
        QTemporaryDir root;
        const QString app = root.filePath(QStringLiteral("Vellumo.app"));
        const QDir tmp(root.filePath(QStringLiteral("tmp")));
        QVERIFY(QDir().mkpath(tmp.path()));
        QVERIFY(
            copyFolder(QFileInfo(QStringLiteral(LAYVO_BINARY)).absolutePath() + QStringLiteral("/.."), app));
        writeInfo(app, "1.0", server.url("/offer.json"), ca.caFile());
        server.routes["/update.zip"] = {{}, 200, true, 1, 0, true}; // never answers
        server.routes["/offer.json"] = {offerRecord(server, "00")};

        QProcess layvo;
        startAndTakeTheOffer(layvo, app, root, server);
        if (QTest::currentTestFailed())
            return;
        const QStringList updates{QStringLiteral("VellumoUpdate-*")};
        QTRY_COMPARE_WITH_TIMEOUT(tmp.entryList(updates, QDir::Dirs).size(), 1, 10000);

        ::kill(pid_t(layvo.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(layvo.state() == QProcess::NotRunning, 30000);
        QCOMPARE(layvo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(layvo.exitCode(), 0);
        QCOMPARE(tmp.entryList(updates, QDir::Dirs), QStringList());
    }
};

QTEST_GUILESS_MAIN(EndToEndInstall)
#include "endtoend_install.moc"
