// A quit by signal, as the desktop sends it when the session ends, reaching the real program on a
// virtual X server at the stages where nobody answers it: the program ends within a bounded
// time and leaves no half-made file, no lost job and no work without its record.
#include "foldersnapshot.h"
#include "killfixture.h"
#include "testsupport.h"
#include "xwindows.h"

#include "core/jsonread.h"
#include "core/printjob.h"
#include "store/recovery.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>

namespace {

constexpr int waitMs = 20000;
// How long a quit by signal may take at most here: well below a download's own time limits.
constexpr int quitLimitMs = 15000;

// A bundle of `count` photos of noise, each a JPEG of its own, whose print takes a while.
QString makeNoiseBundle(const QString& bundle, int count) {
    QTemporaryDir sources;
    ProjectManifest manifest;
    manifest.title = QStringLiteral("Baski");
    QHash<QUuid, QString> files;
    QImage noise(2400, 1800 + count, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
    for (int i = 0; i < count; ++i) {
        const QString name = QString::number(i) + QStringLiteral(".jpg");
        noise.copy(0, i, 2400, 1800).save(sources.filePath(name), "JPEG", 90);
        StoredPhoto photo{.id = QUuid::createUuid(), .title = name, .asset = name, .zoom = 1};
        files.insert(photo.id, sources.filePath(name));
        manifest.photos.append(photo);
    }
    ProjectStore::save(manifest, files, bundle);
    return bundle;
}

// The session folder of a work never saved, holding two photos in its record; empty when it
// could not be made.
QString unsavedSession(const QString& support) {
    RecoveryRecord record;
    record.session = QUuid::createUuid();
    record.updated = QDateTime::currentDateTimeUtc();
    const QString folder = support + QStringLiteral("/Sessions/") + jsonread::uuidText(record.session);
    if (!QDir().mkpath(folder + QStringLiteral("/Assets")))
        return QString();
    for (int i = 0; i < 2; ++i) {
        const QString name = QString::number(i) + QStringLiteral(".png");
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(i ? Qt::darkCyan : Qt::darkMagenta);
        if (!image.save(folder + QStringLiteral("/Assets/") + name, "PNG"))
            return QString();
        record.project.photos.append(
            StoredPhoto{.id = QUuid::createUuid(), .title = name, .asset = name, .zoom = 1});
    }
    QFile file(folder + QStringLiteral("/recovery.json"));
    const QByteArray bytes = record.encoded();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return folder;
}

// The photos of the folder's record; -1 when it holds none that reads.
qsizetype recordedPhotos(const QString& folder) {
    try {
        return ProjectStore::readRecovery(folder).project.photos.size();
    } catch (const Error&) {
        return -1;
    }
}

// The output of a poppler tool; empty when it failed.
QString poppler(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(waitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The pages and the pictures of a PDF that reads whole; -1 pages when it does not.
std::pair<int, int> pdfContents(const QString& file) {
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(poppler(QStringLiteral("pdfinfo"), {file}));
    if (!pages.hasMatch())
        return {-1, 0};
    const QString list = poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    const qsizetype images = list.split(u'\n', Qt::SkipEmptyParts).size() - 2; // after two heading lines
    return {pages.captured(1).toInt(), int(images)};
}

} // namespace

class QuitScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<HermeticStorage> storage;
    std::unique_ptr<QTemporaryDir> home;
    QTemporaryDir desk;
    QString printed; // a bundle of twelve large photos, made once
    std::unique_ptr<QProcess> program;

    QString jobs() const { return storage->path() + QStringLiteral("/Jobs"); }

    // The program with a home folder of its own (where the print dialog proposes its PDF), no print
    // server (the dialog offers printing to a file only) and its downloads sent through `proxy`.
    std::unique_ptr<QProcess> start(const QStringList& arguments, const QString& proxy = {}) {
        return startLayvo(QStringLiteral(LAYVO_BINARY), storage->path(), QStringLiteral("xcb"), arguments,
                          [this, proxy](QProcess& process) {
                              QProcessEnvironment environment = process.processEnvironment();
                              environment.insert(QStringLiteral("HOME"), home->path());
                              environment.insert(QStringLiteral("CUPS_SERVER"),
                                                 home->path() + QStringLiteral("/no-print-server"));
                              if (!proxy.isEmpty())
                                  environment.insert(QStringLiteral("https_proxy"), proxy);
                              process.setProcessEnvironment(environment);
                              process.setWorkingDirectory(home->path());
                          });
    }

    // SIGTERM, and the end awaited: false when the program was still running after quitLimitMs.
    bool quitBySignal() {
        if (::kill(pid_t(program->processId()), SIGTERM) != 0)
            return false;
        const bool ended = program->waitForFinished(quitLimitMs);
        return ended && program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0;
    }

    // Drops a job of one photo into the inbox; its file's name and bytes.
    std::pair<QString, QByteArray> dropJob() {
        PrintJob job{1, QStringLiteral("A4"), 2, {}};
        job.photos.append({QStringLiteral("https://photos.example.com/0.png"), QStringLiteral("0"),
                           QStringLiteral("original"), std::nullopt});
        const QString name = jsonread::uuidText(QUuid::createUuid()) + QStringLiteral(".json");
        const QByteArray bytes = job.toJson();
        QDir().mkpath(jobs());
        QFile file(jobs() + u'/' + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return {name, bytes};
    }

private slots:
    void initTestCase() {
        SKIP_WITHOUT_SCREEN();
        printed = makeNoiseBundle(desk.filePath(QStringLiteral("Baski.vellumo")), 12);
    }
    void init() {
        storage = std::make_unique<HermeticStorage>();
        home = std::make_unique<QTemporaryDir>();
    }
    void cleanup() {
        if (program && program->state() != QProcess::NotRunning)
            killNow(*program);
        program.reset();
        home.reset();
        storage.reset();
    }

    // A quit while a work of twelve photos is printed to a PDF file, its progress on the screen:
    // the print ends whole before the program does, or leaves no file under the chosen name. In
    // the print dialog, the quit cancels it.
    void printToFile_data() {
        QTest::addColumn<int>("delayMs"); // after the progress shows; -1: the dialog still open
        QTest::newRow("print dialog open") << -1;
        QTest::newRow("as the progress shows") << 0;
        QTest::newRow("150 ms later") << 150;
    }
    void printToFile() {
        QFETCH(int, delayMs);
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
            QSKIP("needs pdfinfo and pdfimages");
        program = start({printed});
        QVERIFY2(!focusWindow(QStringLiteral("^Baski ")).isEmpty(), "the work did not open");
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+p")});
        const QString dialog = focusWindow(QStringLiteral("^(Yazdır|Print)$"));
        QVERIFY2(!dialog.isEmpty(), "no print dialog");
        const QString pdf = home->path() + QStringLiteral("/print.pdf"); // the dialog's own proposal
        if (delayMs >= 0) {
            typeInto(dialog, QStringLiteral("Return"));
            QVERIFY2(!nextAlert(QString(), waitMs).isEmpty(), "no progress"); // titled as the alerts are
            QTest::qWait(delayMs);
            if (QFileInfo::exists(pdf))
                QSKIP("the print was over before the signal");
        }
        QVERIFY2(quitBySignal(), "the program did not end");
        if (delayMs < 0)
            QVERIFY(!QFileInfo::exists(pdf));
        QCOMPARE(QDir(home->path()).entryList(QDir::Files | QDir::Hidden),
                 QFileInfo::exists(pdf) ? QStringList{QStringLiteral("print.pdf")} : QStringList());
        if (QFileInfo::exists(pdf))
            QCOMPARE(pdfContents(pdf), std::pair(3, 12)); // four photos a sheet
    }

    // Ctrl+Q during a save is refused with "Dosya işlemi sürüyor…"; a signal then still ends the
    // program once the save is over, and the bundle is whole.
    void afterTheBusyAlert() {
        program = start({printed});
        QVERIFY2(!focusWindow(QStringLiteral("^Baski ")).isEmpty(), "the work did not open");
        QTest::qWait(500); // its record written
        // Held while the keys are typed, so that Ctrl+Q comes while the save runs.
        QCOMPARE(::kill(pid_t(program->processId()), SIGSTOP), 0);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s"), QStringLiteral("ctrl+q")});
        QCOMPARE(::kill(pid_t(program->processId()), SIGCONT), 0);
        QVERIFY2(!nextAlert(QString(), waitMs).isEmpty(), "no busy alert");
        QVERIFY2(quitBySignal(), "the program did not end");
        QCOMPARE(ProjectStore::read(printed).photos.size(), 12);
    }

    // A work never saved cannot go into the library ("Projects" is a file): the quit ends all the
    // same, and the work keeps its record for the next start.
    void unsavableWorkKeepsItsRecord() {
        const QString session = unsavedSession(storage->path());
        QVERIFY(!session.isEmpty());
        QFile library(storage->path() + QStringLiteral("/Projects"));
        QVERIFY(library.open(QIODevice::WriteOnly));
        library.close();
        program = start({});
        const QString offer = nextAlert(QString(), waitMs);
        QVERIFY2(!offer.isEmpty(), "no recovery offer");
        typeInto(offer, QStringLiteral("Return")); // "Çalışmaları geri yükle"
        QVERIFY2(!focusWindow(QStringLiteral(" · Vellumo")).isEmpty(), "the work was not restored");
        QTest::qWait(500);
        QVERIFY2(quitBySignal(), "the program did not end");
        QCOMPARE(recordedPhotos(session), 2);
        QVERIFY(QFileInfo(storage->path() + QStringLiteral("/Projects")).isFile());
    }

    // A browser job whose photo is downloading, or whose failed download asks what to do: the
    // quit stops it and the job waits whole in the inbox for the next start.
    void jobOfAnUnfinishedDownload_data() {
        QTest::addColumn<bool>("answers");
        QTest::newRow("download never answers") << false;
        QTest::newRow("failure question open") << true;
    }
    void jobOfAnUnfinishedDownload() {
        QFETCH(bool, answers);
        // A proxy that takes the connection and never says a word, or one on a closed port.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
        if (answers)
            silent.close();
        program = start({}, proxy);
        QVERIFY2(!focusWindow(QStringLiteral("^Adsız çalışma 1 ")).isEmpty(), "no work window");
        const auto [name, bytes] = dropJob();
        QVERIFY(!name.isEmpty());
        if (answers) {
            QVERIFY2(!nextAlert(QString(), waitMs).isEmpty(), "no question for the failed download");
        } else {
            QVERIFY2(silent.waitForNewConnection(waitMs), "the download did not start");
            QVERIFY(!QFileInfo::exists(jobs() + u'/' + name)); // taken
        }
        QVERIFY2(quitBySignal(), "the program did not end");
        QCOMPARE(QDir(jobs()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QCOMPARE(fileContents(jobs() + u'/' + name), bytes);
    }
};

QTEST_MAIN(QuitScreenTest)
#include "quitscreen.moc"
