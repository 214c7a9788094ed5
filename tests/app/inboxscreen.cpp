// Browser jobs and the start as the user meets them: the real program on a virtual X server and a
// session bus of its own, jobs dropped by the real bridge, its alerts answered with keys typed by
// xdotool.
#include "foldersnapshot.h"
#include "killfixture.h"
#include "processes.h"

#include "core/printjob.h"
#include "editor/imagefixture.h"
#include "import/testproxy.h"
#include "store/fileops.h"
#include "store/recovery.h"
#include "testsupport.h"
#include "xwindows.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QtEndian>
#include <csignal>
#include <memory>

namespace {

constexpr int waitMs = 20000;

// Waits for an alert window other than `answered` (the one last answered) and types `key` into
// it; false when none came.
bool answerAlert(const QString& key, QString& answered) {
    const QString alert = nextAlert(answered, waitMs);
    if (alert.isEmpty())
        return false;
    typeInto(alert, key);
    answered = alert;
    return true;
}

PrintJob jobOf(int photos) {
    PrintJob job{1, QStringLiteral("A4"), 2, {}};
    for (int i = 0; i < photos; ++i)
        job.photos.append({QStringLiteral("https://photos.example.com/%1.png").arg(i), QString::number(i),
                           QStringLiteral("original"), std::nullopt});
    return job;
}

} // namespace

class InboxScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<HermeticStorage> storage;
    std::unique_ptr<QProcess> program;

    QString jobs() const { return storage->path() + QStringLiteral("/Jobs"); }
    QStringList waiting() const { return QDir(jobs()).entryList(QDir::Files, QDir::Time | QDir::Reversed); }

    // One exchange with the bridge (the build's unless another is given); its decoded reply.
    QJsonObject send(const PrintJob& job, const QString& bridgeProgram = QStringLiteral(BRIDGE_BINARY)) {
        const QByteArray body = job.toJson();
        QByteArray framed(4, '\0');
        qToLittleEndian(quint32(body.size()), framed.data());
        QProcess bridge;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLUMO_TEST_STORAGE"), storage->path());
        environment.insert(QStringLiteral("VELLUMO_LANG"), QStringLiteral("tr"));
        bridge.setProcessEnvironment(environment);
        bridge.start(bridgeProgram, {});
        bridge.write(framed + body);
        bridge.closeWriteChannel();
        if (!bridge.waitForFinished(waitMs)) {
            bridge.kill();
            bridge.waitForFinished();
            return {};
        }
        return QJsonDocument::fromJson(bridge.readAllStandardOutput().mid(4)).object();
    }

private slots:
    void initTestCase() { SKIP_WITHOUT_SCREEN(); }
    void init() { storage = std::make_unique<HermeticStorage>(); }
    void cleanup() {
        if (program && program->state() != QProcess::NotRunning)
            killNow(*program);
        program.reset();
        storage.reset();
    }

    // A work of 85 photos refuses a job of 20 added to it. The next scan asks again, so the
    // user can decline it, and a job dropped behind it is asked about in its turn.
    void refusedJobDoesNotHoldTheNextBack() {
        const QString bundle = makeTwentyPhotoBundle(storage->path() + QStringLiteral("/Yirmi.vellumo"), 85);
        program = startLayvo(QStringLiteral(LAYVO_BINARY), storage->path(), QStringLiteral("xcb"), {bundle});
        QVERIFY2(
            !xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), QStringLiteral("^Yirmi ")},
                     waitMs)
                 .isEmpty(),
            "the work did not open");
        const auto queued = [](int count) {
            return QJsonObject{{QStringLiteral("ok"), true},
                               {QStringLiteral("count"), count},
                               {QStringLiteral("queued"), true}};
        };
        QCOMPARE(send(jobOf(20)), queued(20));
        QString answered;
        QVERIFY2(answerAlert(QStringLiteral("Return"), answered), "no question"); // "Mevcut çalışmaya ekle"
        QVERIFY2(answerAlert(QStringLiteral("Return"), answered), "no refusal");  // the 100-photo limit
        QCOMPARE(waiting().size(), 1);
        const QString refused = waiting().first();

        QCOMPARE(send(jobOf(1)), queued(1));
        QVERIFY2(answerAlert(QStringLiteral("Escape"), answered),
                 "the refused job was not asked about again");
        QVERIFY(
            QTest::qWaitFor([&] { return waiting().size() == 1 && waiting().first() != refused; }, waitMs));
        QVERIFY2(answerAlert(QStringLiteral("Escape"), answered), "the next job was not asked about");
        QVERIFY(QTest::qWaitFor([&] { return waiting().isEmpty(); }, waitMs));
        QVERIFY2(stillRunning(*program), "the program ended");
    }

    // A quit by signal while a job's question is open answers it as "Vazgeç": the program ends
    // and the job waits in the inbox for the next start, which asks again.
    void signalLeavesTheJobOfAnOpenQuestion() {
        const QString bundle = makeTwentyPhotoBundle(storage->path() + QStringLiteral("/Yirmi.vellumo"), 2);
        const auto bundleBefore = folderSnapshot(bundle);
        program = startLayvo(QStringLiteral(LAYVO_BINARY), storage->path(), QStringLiteral("xcb"), {bundle});
        QVERIFY2(!focusWindow(QStringLiteral("^Yirmi ")).isEmpty(), "the work did not open");
        QCOMPARE(send(jobOf(1)).value(QStringLiteral("queued")), true);
        QVERIFY2(!nextAlert(QString(), waitMs).isEmpty(), "no question");
        const QStringList job = waiting();
        QCOMPARE(job.size(), 1);
        const auto jobBefore = folderSnapshot(jobs());

        QCOMPARE(::kill(pid_t(program->processId()), SIGTERM), 0);
        QVERIFY2(program->waitForFinished(waitMs), "the open question held the quit");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        QCOMPARE(folderSnapshot(jobs()), jobBefore);
        QCOMPARE(folderSnapshot(bundle), bundleBefore);

        program = startLayvo(QStringLiteral(LAYVO_BINARY), storage->path(), QStringLiteral("xcb"), {bundle});
        QString answered;
        QVERIFY2(answerAlert(QStringLiteral("Escape"), answered), "the next start did not ask");
        QVERIFY(QTest::qWaitFor([&] { return waiting().isEmpty(); }, waitMs)); // declined now
    }

    // A job leaves the inbox only once its photos are in a work or the user declined it: a
    // program ended with its question open, or killed while the job's photos download, leaves
    // it for the next start, which takes it in.
    void unfinishedJobWaitsForTheNextStart_data() {
        QTest::addColumn<bool>("asked");
        QTest::newRow("question open, quit signal") << true;
        QTest::newRow("downloading, killed") << false;
    }
    void unfinishedJobWaitsForTheNextStart() {
        QFETCH(bool, asked);
        // Downloads go to a closed local port and fail at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        const auto start = [&](const QStringList& arguments) {
            return startLayvo(QStringLiteral(LAYVO_BINARY), storage->path(), QStringLiteral("xcb"), arguments,
                              [&proxy](QProcess& process) {
                                  QProcessEnvironment environment = process.processEnvironment();
                                  environment.insert(QStringLiteral("https_proxy"), proxy);
                                  process.setProcessEnvironment(environment);
                              });
        };
        QStringList arguments;
        if (asked)
            arguments.append(makeTwentyPhotoBundle(storage->path() + QStringLiteral("/Yirmi.vellumo"), 2));
        program = start(arguments);
        QVERIFY2(
            !focusWindow(asked ? QStringLiteral("^Yirmi ") : QStringLiteral("^Adsız çalışma 1 ")).isEmpty(),
            "no work window");
        QCOMPARE(send(jobOf(1))[QStringLiteral("ok")], true);
        const QString shown = nextAlert(QString(), waitMs);
        QVERIFY2(!shown.isEmpty(), asked ? "no question" : "no alert for the failed download");
        if (asked) {
            QCOMPARE(::kill(pid_t(program->processId()), SIGTERM), 0);
            if (!program->waitForFinished(5000))
                killNow(*program);
        } else {
            killNow(*program);
        }
        for (const QString& folder : sessionFolders(storage->path()))
            fileops::removeTree(folder); // the next start begins with an untouched work

        program = start({});
        QString answered;
        QVERIFY2(answerAlert(QStringLiteral("Escape"), answered), "the job was not taken at the next start");
        QVERIFY2(answerAlert(QStringLiteral("Return"), answered), "the job did not end"); // "Tamam"
        QVERIFY(QTest::qWaitFor([&] { return QDir(jobs()).isEmpty(); }, waitMs));
        QVERIFY2(stillRunning(*program), "the program ended");
    }

    // Killed while a job's photos download, after four of six are in the work's record: the
    // next start restores the four, and the job offered again brings only the two missing. The
    // photos come from HTTPS hosts behind a local proxy, which the programs of the test's own
    // application folder trust through its share/info.json.
    void killedJobBringsOnlyTheMissingPhotos() {
        TestProxy proxy;
        QVERIFY(proxy.prepare({QStringLiteral("photos.example.com")}));
        const ProxyReply image{
            200, {{"Content-Type", "image/png"}}, imageBytes(QSize(60, 40), Qt::darkMagenta)};
        for (int i = 0; i < 6; ++i)
            proxy.routes[QStringLiteral("photos.example.com/%1.png").arg(i)] = {image};
        // The fifth holds its first download up until the kill.
        ProxyReply silent;
        silent.silent = true;
        proxy.routes[QStringLiteral("photos.example.com/4.png")] = {silent, image};

        QTemporaryDir root;
        const QString app = root.filePath(QStringLiteral("Vellumo.app"));
        QVERIFY(QDir().mkpath(app + QStringLiteral("/bin")) && QDir().mkpath(app + QStringLiteral("/share")));
        QVERIFY(QFile::copy(QStringLiteral(LAYVO_BINARY), app + QStringLiteral("/bin/Layvo")));
        QVERIFY(QFile::copy(QStringLiteral(BRIDGE_BINARY), app + QStringLiteral("/bin/LayvoBridge")));
        QFile info(app + QStringLiteral("/share/info.json"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write(
            QJsonDocument(QJsonObject{{QStringLiteral("updateCaCertificates"), proxy.caFile()}}).toJson());
        info.close();
        const auto start = [&] {
            return startLayvo(
                app + QStringLiteral("/bin/Layvo"), storage->path(), QStringLiteral("xcb"), {},
                [&proxy](QProcess& process) {
                    QProcessEnvironment environment = process.processEnvironment();
                    for (const char* name :
                         {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "HTTP_PROXY", "HTTPS_PROXY"})
                        environment.remove(QString::fromLatin1(name));
                    environment.insert(QStringLiteral("https_proxy"),
                                       QStringLiteral("http://127.0.0.1:%1").arg(proxy.serverPort()));
                    process.setProcessEnvironment(environment);
                });
        };
        // The photos of the one work's record, by title, once it can be read.
        const auto recorded = [this] {
            QStringList titles;
            const QStringList folders = sessionFolders(storage->path());
            try {
                if (folders.size() == 1) {
                    for (const StoredPhoto& photo :
                         ProjectStore::readRecovery(folders.first()).project.photos)
                        titles.append(photo.title);
                }
            } catch (const Error&) {
            }
            return titles;
        };

        program = start();
        QVERIFY2(!focusWindow(QStringLiteral("^Adsız çalışma 1 ")).isEmpty(), "no work window");
        QCOMPARE(send(jobOf(6), app + QStringLiteral("/bin/LayvoBridge"))[QStringLiteral("ok")], true);
        QVERIFY2(QTest::qWaitFor([&] { return recorded().size() == 4; }, waitMs),
                 "the photos did not arrive");
        killNow(*program);

        program = start();
        QString answered;
        QVERIFY2(answerAlert(QStringLiteral("Return"), answered),
                 "no recovery offer"); // "Çalışmaları geri yükle"
        QVERIFY2(answerAlert(QStringLiteral("Return"), answered),
                 "the job was not asked about"); // "Mevcut çalışmaya ekle"
        QVERIFY2(QTest::qWaitFor([&] { return QDir(jobs()).isEmpty(); }, waitMs), "the job did not end");
        QVERIFY(QTest::qWaitFor([&] { return recorded().size() >= 6; }, waitMs));
        QTest::qWait(500);
        QCOMPARE(recorded(), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                          QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}));
        QCOMPARE(proxy.paths().count(QStringLiteral("photos.example.com/0.png")), 1);
        QVERIFY2(stillRunning(*program), "the program ended");
    }

    // A lock that cannot be opened is no other instance: the start shows why and ends with 1.
    void unusableLockIsShown() {
        QVERIFY(QDir().mkpath(storage->path() + QStringLiteral("/workspace.lock")));
        program = startLayvo(QStringLiteral(LAYVO_BINARY), storage->path(), QStringLiteral("xcb"), {});
        QString answered;
        QVERIFY2(answerAlert(QStringLiteral("Return"), answered), "no alert");
        QVERIFY(program->waitForFinished(waitMs));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 1);
    }
};

QTEST_MAIN(InboxScreenTest)
#include "inboxscreen.moc"
