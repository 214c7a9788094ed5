// The real bridge program, fed framed messages on its standard input.
#include "core/printjob.h"
#include "smalldisk.h"
#include "testsupport.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <csignal>

namespace {

// The bridge and version texts come from build definitions. The version is what a bridge inside an
// application folder is expected to report.
const QString bridgeBinary = QStringLiteral(BRIDGE_BINARY);
const QString projectVersion = QStringLiteral(PROJECT_VERSION_TEXT);

// A four-byte little-endian length. For example, prefix(5) gives the bytes 05 00 00 00.
QByteArray prefix(quint32 length) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(length, bytes.data());
    return bytes;
}

// The length is the body's byte count cast to 32 bits. That is exact for every body these tests
// build, the largest being 8388608 bytes.
QByteArray framed(const QByteArray& body) {
    return prefix(static_cast<quint32>(body.size())) + body;
}

const QByteArray ping = R"({"type":"vellumo-ping"})";

// Version 1, A4, a count of 4 and three photos. The first has no preview. The second has a
// data-URL preview and a title with non-ASCII letters and quotes. The third has an empty URL and
// relies on its preview address. The replies below report a count of 3, the number of photos, not
// the 4 given here.
PrintJob threePhotos() {
    const QString original = QStringLiteral("original");
    return PrintJob{
        1,
        QStringLiteral("A4"),
        4,
        {{QStringLiteral("https://example.com/a.jpg"), QStringLiteral("Deniz"), original, std::nullopt},
         {QStringLiteral("https://example.com/b.png"), QStringLiteral("Dağ “kar”"), original,
          QStringLiteral("data:image/png;base64,iVBORw0KGgo=")},
         {QString(), QStringLiteral("Önizleme"), QStringLiteral("unresolved"),
          QStringLiteral("https://encrypted-tbn0.gstatic.com/images?q=tbn:abc")}}};
}

struct Run {
    // The defaults of -1 and CrashExit remain when the process could not be started or was killed
    // after the timeout.
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray output;
    // Stays empty unless the output holds exactly one well-formed frame, so every comparison of it
    // then fails.
    QJsonObject reply;
};

// Runs `program` with `input` on standard input and decodes its one framed reply.
Run runBridge(const QString& program, const QByteArray& input, const QString& storage,
              rlim_t fileSizeLimit = RLIM_INFINITY) {
    QProcess process;
    // The limit has to be set on the QProcess before start so that it applies to the child.
    limitFileSize(process, fileSizeLimit);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELLUMO_TEST_STORAGE"), storage);
    process.setProcessEnvironment(environment);
    // The bridge gets an extension origin as its only argument.
    process.start(program, {QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/")});
    Run run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(input);
    // Closing the input lets the bridge see end of file. The short-input cases depend on this to
    // get their reply instead of hanging.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        // After the 30 s timeout the process is killed and reaped, and the unfilled Run is
        // returned.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.output = process.readAllStandardOutput();
    if (run.output.size() >= 4) {
        const quint32 length = qFromLittleEndian<quint32>(run.output.constData());
        const QByteArray body = run.output.mid(4);
        // The body after the prefix must be exactly the announced length. Fewer bytes, or any
        // bytes beyond it such as a second frame, leave `reply` empty.
        if (body.size() == qsizetype(length))
            run.reply = QJsonDocument::fromJson(body).object();
    }
    return run;
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    // Adds execute permission for the owner. The shell scripts written as Layvo need it to be
    // started.
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser));
}

// An application folder of the test's own: a copy of the bridge, an info file and, when asked,
// a stand-in application that only notes that it was started.
struct AppFolder {
    QTemporaryDir dir;
    // The copied bridge sits in the folder's bin next to where Layvo is written. The info file in
    // share carries the version text 9.8.7.
    QString bridge() const { return dir.filePath(QStringLiteral("Vellumo.app/bin/LayvoBridge")); }
    QString startedMark(const QString& storage) const { return storage + QStringLiteral("/started"); }

    explicit AppFolder(bool withApplication) {
        QDir(dir.path()).mkpath(QStringLiteral("Vellumo.app/bin"));
        QDir(dir.path()).mkpath(QStringLiteral("Vellumo.app/share"));
        QFile::copy(bridgeBinary, bridge());
        writeFile(dir.filePath(QStringLiteral("Vellumo.app/share/info.json")),
                  R"({"CFBundleShortVersionString":"9.8.7"})");
        // The script touches `started` inside the storage folder named by the environment
        // variable, so startedMark proves it ran with the bridge's environment.
        if (withApplication)
            writeFile(dir.filePath(QStringLiteral("Vellumo.app/bin/Layvo")),
                      "#!/bin/sh\ntouch \"$VELLUMO_TEST_STORAGE/started\"\n", true);
    }
};

QStringList jobsIn(const QString& storage) {
    // Hidden files are listed too, so a leftover dot-file such as ".filler" counts as well. A
    // missing Jobs folder gives an empty list.
    return QDir(storage + QStringLiteral("/Jobs")).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

// Counts the wake-up signals on the session bus.
class InboxListener : public QObject {
    Q_OBJECT
public:
    int notices = 0;
    // False when connecting failed, for example without a session bus. `notices` then stays 0.
    bool listening = false;
    InboxListener() {
        // The empty service string matches the signal from any sender on the path and interface.
        listening = QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/com/vellumo"),
                                                          QStringLiteral("com.vellumo"),
                                                          QStringLiteral("inbox"), this, SLOT(inbox()));
    }
public slots:
    void inbox() { ++notices; }
};

class TestBridge : public QObject {
    Q_OBJECT

private slots:
    void pingAnswers_data();
    void pingAnswers();
    void largestBodyIsRead();
    void malformedFramesGetTheErrorReply_data();
    void malformedFramesGetTheErrorReply();
    void nothingIsReadBeyondTheMessage();
    void jobIsQueued();
    void jobWithoutApplicationLeavesNoFile();
    void startIsChecked_data();
    void startIsChecked();
    void unwritableInboxGivesTheErrorReply();
    void failedJobWriteGivesTheErrorReply_data();
    void failedJobWriteGivesTheErrorReply();
};

void TestBridge::pingAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("installed");
    QTest::newRow("in the application folder") << "real" << ping << projectVersion << true;
    // Keys other than "type" do not change the reply.
    QTest::newRow("extra keys") << "real" << QByteArray(R"({"a":[1],"type":"vellumo-ping","z":null})")
                                << projectVersion << true;
    QTest::newRow("through a link") << "link" << ping << projectVersion << true;
    // Only a bridge outside an application folder reports the version text given in this row and
    // `desktopInstalled` false. The link row still reports the real version, so the bridge is
    // judged by its real location, not by the link's.
    QTest::newRow("copied out of the folder") << "copy" << ping << "bilinmiyor" << false;
}

void TestBridge::pingAnswers() {
    QFETCH(QString, how);
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    QFETCH(bool, installed);
    HermeticStorage storage;
    QTemporaryDir elsewhere;
    QString program = bridgeBinary;
    if (how == QLatin1String("link")) {
        program = elsewhere.filePath(QStringLiteral("bridge-link"));
        QVERIFY(QFile::link(bridgeBinary, program));
    } else if (how == QLatin1String("copy")) {
        program = elsewhere.filePath(QStringLiteral("LayvoBridge"));
        QVERIFY(QFile::copy(bridgeBinary, program));
    }
    const Run run = runBridge(program, framed(body), storage.path());
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    // The whole object is compared, so any extra key in the reply fails the row.
    const QJsonObject expected{{"ok", true},
                               {"version", version},
                               {"protocol", 1},
                               {"previewFallback", true},
                               {"desktopInstalled", installed}};
    QCOMPARE(run.reply, expected);
    // A ping never queues a job.
    QVERIFY(jobsIn(storage.path()).isEmpty());
}

void TestBridge::largestBodyIsRead() {
    HermeticStorage storage;
    QByteArray body = R"({"type":"vellumo-ping","pad":")";
    // The padding is 8388608 minus the opening text minus the two closing bytes, so the body comes
    // to exactly 8388608 bytes. That is one byte below the length rejected in the malformed cases.
    body += QByteArray(8388608 - body.size() - 2, 'x') + "\"}";
    QCOMPARE(body.size(), 8388608);
    const Run run = runBridge(bridgeBinary, framed(body), storage.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.reply.value("ok"), QJsonValue(true));
    QCOMPARE(run.reply.value("protocol"), QJsonValue(1));
}

void TestBridge::malformedFramesGetTheErrorReply_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");
    // Running out of input, whether in the prefix or the body, gives the first text. An announced
    // length that is rejected outright gives the second.
    const QString missing = QStringLiteral("Eksik aktarım.");
    const QString badSize = QStringLiteral("Aktarım boyutu geçersiz.");
    QTest::newRow("no input") << QByteArray() << missing;
    QTest::newRow("three bytes") << QByteArray("\x05\x00\x00", 3) << missing;
    QTest::newRow("length 0") << prefix(0) << badSize;
    // A length of 1 is rejected even with more bytes behind it. nothingIsReadBeyondTheMessage
    // shows those extra bytes are left unread.
    QTest::newRow("length 1 and more bytes") << prefix(1) + QByteArray("{}") << badSize;
    QTest::newRow("length above the limit") << prefix(8388609) << badSize;
    // The huge length is rejected from the prefix alone. The 64 bytes that follow are never waited
    // for.
    QTest::newRow("length 0xffffffff") << prefix(0xffffffffu) + QByteArray(64, 'x') << badSize;
    // Input ends 40 bytes short of the announced body, which is the "missing" case, not a size
    // error.
    QTest::newRow("100 announced, 60 sent") << prefix(100) + QByteArray(60, ' ') << missing;
    QTest::newRow("not JSON") << framed("{\"type\":") << "Kayıt geçerli bir JSON metni değil.";
    QTest::newRow("JSON array") << framed(R"(["vellumo-ping"])") << "Kayıt bir JSON nesnesi değil.";
    // A body whose "type" is not the ping string, or not a string at all, is taken as a job and
    // fails on its first required field, "version".
    QTest::newRow("other type") << framed(R"({"type":"vellumo-pong"})") << "Kayıtta \"version\" alanı eksik.";
    QTest::newRow("type not a string") << framed(R"({"type":1})") << "Kayıtta \"version\" alanı eksik.";
    QTest::newRow("photo without title")
        << framed(
               R"({"version":1,"paper":"A4","count":1,"photos":[{"url":"https://example.com/a.jpg","quality":"original"}]})")
        << "Kayıtta \"title\" alanı eksik.";
    QTest::newRow("invalid job")
        << framed(
               R"({"version":1,"paper":"Letter","count":1,"photos":[{"url":"https://example.com/a.jpg","title":"","quality":"original"}]})")
        << "Asıl görsel veya önizleme adresi geçersiz.";
    // Nesting 100000 levels deep must give the parse-error reply and a normal exit, not a crash.
    QTest::newRow("deeply nested") << framed(QByteArray(100000, '[') + QByteArray(100000, ']'))
                                   << "Kayıt geçerli bir JSON metni değil.";
}

void TestBridge::malformedFramesGetTheErrorReply() {
    QFETCH(QByteArray, input);
    QFETCH(QString, error);
    HermeticStorage storage;
    const Run run = runBridge(bridgeBinary, input, storage.path());
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    // Every malformed input still ends the bridge normally with 0. The failure is carried only in
    // the reply.
    QCOMPARE(run.exitCode, 0);
    const QJsonObject expected{{"ok", false}, {"error", error}};
    QCOMPARE(run.reply, expected);
    QVERIFY(jobsIn(storage.path()).isEmpty());
}

void TestBridge::nothingIsReadBeyondTheMessage() {
    // The shell and the bridge share one open input file, so what the bridge leaves is read by cat.
    HermeticStorage storage;
    QTemporaryDir dir;
    // Both a whole ping and a bare length-1 prefix must leave the trailing "REST" in the shared
    // input for cat.
    for (const QByteArray& message : {framed(ping), prefix(1)}) {
        const QString input = dir.filePath(QStringLiteral("input"));
        writeFile(input, message + "REST");
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLUMO_TEST_STORAGE"), storage.path());
        shell.setProcessEnvironment(environment);
        shell.setStandardInputFile(input);
        // "$0" is the bridge path passed after the script. Its own output is discarded, so only
        // what cat reads is compared.
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("\"$0\" >/dev/null; cat"), bridgeBinary});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.readAllStandardOutput(), QByteArray("REST"));
    }
}

void TestBridge::jobIsQueued() {
    HermeticStorage storage;
    AppFolder folder(true);
    InboxListener listener;
    const PrintJob job = threePhotos();
    // Re-indenting the job's JSON gives the bridge other bytes than job.toJson(), so the
    // comparison at 584 shows the bridge encodes the job itself.
    const Run run =
        runBridge(folder.bridge(), framed(QJsonDocument::fromJson(job.toJson()).toJson()), storage.path());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject expected{{"ok", true}, {"count", 3}, {"queued", true}};
    QCOMPARE(run.reply, expected);

    const QStringList jobs = jobsIn(storage.path());
    QCOMPARE(jobs.size(), 1);
    // The job is named by an upper-case hexadecimal UUID in 8-4-4-4-12 groups with a .json suffix.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.json$"))
                .match(jobs.first())
                .hasMatch());
    QFile file(storage.path() + QStringLiteral("/Jobs/") + jobs.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QCOMPARE(written, job.toJson()); // re-encoded compactly, not the indented bytes received
    QCOMPARE(PrintJob::fromJson(written), job);

    // The marker only appears once the bridge has started the Layvo script in the application
    // folder.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.startedMark(storage.path())), 10000);
    // Without a session bus there is nothing to listen to (and nothing is sent).
    if (QDBusConnection::sessionBus().isConnected()) {
        QVERIFY(listener.listening);
        QTRY_COMPARE(listener.notices, 1);
    }
}

void TestBridge::jobWithoutApplicationLeavesNoFile() {
    HermeticStorage storage;
    AppFolder folder(false);
    InboxListener listener;
    // Without Layvo in the folder the job is refused. No file is left, and no signal comes within
    // the 200 ms waited.
    const Run run = runBridge(folder.bridge(), framed(threePhotos().toJson()), storage.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.reply.value("ok"), QJsonValue(false));
    QVERIFY(!run.reply.value("error").toString().isEmpty());
    QVERIFY(jobsIn(storage.path()).isEmpty());
    QTest::qWait(200);
    QCOMPARE(listener.notices, 0);
}

void TestBridge::startIsChecked_data() {
    QTest::addColumn<QByteArray>("application");
    QTest::addColumn<bool>("nameTaken"); // held by another program all along
    QTest::addColumn<bool>("started");
    // Runs this same test binary as the application. With the flag it takes the service name and
    // stays up.
    const QByteArray holder =
        "exec '" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "' --hold-service-name\n";
    // An exit of 0 counts as started. So does staying up while taking the name. A nonzero exit,
    // being killed, or staying up while another program holds the name does not.
    QTest::newRow("hands over and ends with 0") << QByteArray("exit 0\n") << true << true;
    QTest::newRow("stays up and takes the name") << holder << false << true;
    QTest::newRow("ends with 3") << QByteArray("exit 3\n") << false << false;
    QTest::newRow("killed") << QByteArray("kill -9 $$\n") << false << false;
    QTest::newRow("stays up, name held by another") << QByteArray("exec sleep 60\n") << true << false;
}

// A stand-in application whose start the bridge must judge: its reply, the job file and the
// wake-up signal follow from whether it started.
void TestBridge::startIsChecked() {
    QFETCH(QByteArray, application);
    QFETCH(bool, nameTaken);
    QFETCH(bool, started);
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus of its own (dbus-run-session)");
    HermeticStorage storage;
    AppFolder folder(false);
    // The script first writes its pid, so one still running after the bridge ends can be killed
    // below.
    writeFile(folder.dir.filePath(QStringLiteral("Vellumo.app/bin/Layvo")),
              "#!/bin/sh\necho $$ > \"$VELLUMO_TEST_STORAGE/pid\"\n" + application, true);
    const QString service = QStringLiteral("com.vellumo");
    // The name is taken before the bridge runs and released only after it, so it is held by this
    // process for the whole run.
    if (nameTaken)
        QVERIFY(QDBusConnection::sessionBus().registerService(service));
    InboxListener listener;
    const Run run = runBridge(folder.bridge(), framed(threePhotos().toJson()), storage.path());
    if (nameTaken)
        QDBusConnection::sessionBus().unregisterService(service);
    QFile pidFile(storage.path() + QStringLiteral("/pid"));
    // Only the exec rows can still be running, and exec keeps the pid the script wrote.
    if (application.startsWith("exec") && pidFile.open(QIODevice::ReadOnly)) // one still up is ended
        ::kill(pid_t(pidFile.readAll().trimmed().toLongLong()), SIGKILL);

    QCOMPARE(run.exitCode, 0);
    if (started) {
        QCOMPARE(run.reply, (QJsonObject{{"ok", true}, {"count", 3}, {"queued", true}}));
        QCOMPARE(jobsIn(storage.path()).size(), 1);
        QTRY_COMPARE(listener.notices, 1);
    } else {
        // The refusal carries this exact text, and neither a job file nor a signal follows.
        QCOMPARE(run.reply, (QJsonObject{{"ok", false}, {"error", "Layvo açılamadı."}}));
        QVERIFY(jobsIn(storage.path()).isEmpty());
        QTest::qWait(200);
        QCOMPARE(listener.notices, 0);
    }
}

void TestBridge::unwritableInboxGivesTheErrorReply() {
    HermeticStorage storage;
    AppFolder folder(true);
    // The support folder is a plain file, so "Jobs" cannot be made below it.
    const QString blocked = storage.path() + QStringLiteral("/blocked");
    writeFile(blocked, "x");
    // The plain file is passed as the storage folder, so making Jobs beneath it fails.
    const Run run = runBridge(folder.bridge(), framed(threePhotos().toJson()), blocked);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.reply.value("ok"), QJsonValue(false));
    // The error text is the system's own message for ENOTDIR, decoded from the local encoding.
    QCOMPARE(run.reply.value("error").toString(), QString::fromLocal8Bit(strerror(ENOTDIR)));
    QVERIFY(!QFile::exists(folder.startedMark(blocked)));
}

// A job file that cannot be written whole, on a full disk or past a file-size limit, is an
// error reply like any other, and no job is left.
void TestBridge::failedJobWriteGivesTheErrorReply_data() {
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<int>("code");
    QTest::newRow("full disk") << true << ENOSPC;
    QTest::newRow("file-size limit") << false << EFBIG;
}

void TestBridge::failedJobWriteGivesTheErrorReply() {
    QFETCH(bool, fullDisk);
    QFETCH(int, code);
    HermeticStorage storage;
    AppFolder folder(true);
    // Jobs becomes a 1 MiB tmpfs. leaveRoom(0) fills it completely, which leaves the ".filler"
    // file expected at 693. The file-size row does not depend on the mount.
    SmallDisk disk(storage.path() + QStringLiteral("/Jobs"), 1 << 20);
    if (fullDisk && (!disk.mounted() || !disk.leaveRoom(0)))
        QSKIP("mounting a tmpfs needs root");
    const Run run =
        runBridge(folder.bridge(), framed(threePhotos().toJson()), storage.path(), fullDisk ? RLIM_INFINITY : 100);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.reply.value("ok"), QJsonValue(false));
    QCOMPARE(run.reply.value("error").toString(), QString::fromLocal8Bit(strerror(code)));
    // Only the filler is left, so the partly written job file has not stayed behind in Jobs.
    QCOMPARE(jobsIn(storage.path()), fullDisk ? QStringList{QStringLiteral(".filler")} : QStringList());
    // A failed write means the application is never started.
    QVERIFY(!QFile::exists(folder.startedMark(storage.path())));
}

// Besides the tests, a stand-in application that takes the single-instance service name on the
// session bus and stays up until it is killed.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // Only with exactly this one flag does the binary act as the holder. It takes com.vellumo and
    // runs until killed, or ends with 4 when the name cannot be taken. Any other command line runs
    // the tests.
    if (argc == 2 && qstrcmp(argv[1], "--hold-service-name") == 0)
        return QDBusConnection::sessionBus().registerService(QStringLiteral("com.vellumo"))
                   ? application.exec()
                   : 4;
    TestBridge test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_bridge.moc"
