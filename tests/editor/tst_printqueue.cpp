// Printing to a real print queue: a CUPS scheduler of the test's own, on a socket of its own,
// with a queue whose backend (cups-pdf) writes what it receives as PDF files. The scheduler and
// the backend run as root, so the test needs root and skips otherwise. The backend reads its
// settings from one fixed file; the scheduler runs in a mount namespace of its own in which the
// test's settings are bound over that file, so nothing outside the test's folder changes.
#include "printfixture.h"
#include "seams.h"
#include "shownwork.h"

#include "editor/printing.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString queueName = QStringLiteral("Vellumo");
const QString backendSettings = QStringLiteral("/etc/cups/cups-pdf.conf");

QString program(const QString& name) {
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

bool writeText(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size() && file.flush();
}

// Runs a CUPS client program against the test's scheduler; its exit status, or -1.
int client(const QString& name, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(program(name), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class PrintQueueTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;
    QTemporaryDir folder;
    QProcess scheduler;

    QString at(const QString& name) const { return folder.filePath(name); }

    QString tail(const QString& name) const { return QString::fromUtf8(fileContents(at(name)).right(3000)); }

    // The scheduler's page log: a line for each page of each job, its number and its media.
    QStringList pageLog() const {
        return QString::fromUtf8(fileContents(at(QStringLiteral("log/page_log"))))
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // Waits, for at most `seconds`, until the scheduler has no job left to do.
    bool idle(int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            QString jobs;
            if (client(QStringLiteral("lpstat"), {QStringLiteral("-o")}, &jobs) == 0 &&
                jobs.trimmed().isEmpty())
                return true;
            QTest::qWait(100);
        }
        return false;
    }

private slots:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("needs root to run a print scheduler of its own");
        for (const QString& name :
             {QStringLiteral("cupsd"), QStringLiteral("lpadmin"), QStringLiteral("lpstat"),
              QStringLiteral("unshare"), QStringLiteral("mount")}) {
            if (program(name).isEmpty())
                QSKIP("needs cups-daemon, cups-client and util-linux");
        }
        const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        if (!QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")) || !QFile::exists(ppd) ||
            !QFile::exists(backendSettings))
            QSKIP("needs printer-driver-cups-pdf");

        // The scheduler's filters run as the user lp: they pass through the folder and write
        // their temporary files in tmp.
        QVERIFY(folder.isValid());
        QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
        for (const char* sub : {"spool", "cache", "state", "tmp", "log", "out", "backend-spool"})
            QVERIFY(QDir(folder.path()).mkpath(QLatin1String(sub)));
        QVERIFY(::chmod(QFile::encodeName(at(QStringLiteral("tmp"))).constData(), 01777) == 0);
        const QString root = folder.path();
        const QString socket = at(QStringLiteral("cups.sock"));
        QVERIFY(
            writeText(at(QStringLiteral("cups-files.conf")),
                      QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                     "StateDir %1/state\nTempDir %1/tmp\nErrorLog %1/log/error_log\n"
                                     "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                     "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSystemGroup root\n")
                          .arg(root)));
        QVERIFY(writeText(at(QStringLiteral("cupsd.conf")),
                          QStringLiteral("Listen %1\nLogLevel info\nPageLogFormat %j %{media}\nBrowsing Off\n"
                                         "WebInterface No\n<Location />\n  Order allow,deny\n  Allow all\n"
                                         "</Location>\n")
                              .arg(socket)));
        QVERIFY(
            writeText(at(QStringLiteral("cups-pdf.conf")),
                      QStringLiteral("Out %1/out\nAnonDirName %1/out\nSpool %1/backend-spool\nLog %1/log\n")
                          .arg(root)));

        if (QProcess::execute(program(QStringLiteral("unshare")),
                              {QStringLiteral("--mount"), QStringLiteral("true")}) != 0)
            QSKIP("needs to make a mount namespace");

        // The scheduler ends with the test, however the test ends.
        scheduler.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        scheduler.setProcessChannelMode(QProcess::MergedChannels);
        scheduler.setStandardOutputFile(at(QStringLiteral("log/cupsd.out")));
        scheduler.start(program(QStringLiteral("unshare")),
                        {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                         QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("mount --bind \"$1\" \"$2\" && exec \"$3\" -f -c \"$4\" -s \"$5\""),
                         QStringLiteral("sh"), at(QStringLiteral("cups-pdf.conf")), backendSettings,
                         program(QStringLiteral("cupsd")), at(QStringLiteral("cupsd.conf")),
                         at(QStringLiteral("cups-files.conf"))});
        QVERIFY(scheduler.waitForStarted(5000));

        // Every CUPS client of the process, Qt's print support with it, asks this scheduler.
        qputenv("CUPS_SERVER", QFile::encodeName(socket));
        bool running = false;
        for (int i = 0; i < 100 && !running && scheduler.state() == QProcess::Running; ++i) {
            QString state;
            running = client(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &state) == 0 &&
                      state.startsWith(QLatin1String("scheduler is running"));
            if (!running)
                QTest::qWait(100);
        }
        QVERIFY2(running,
                 qPrintable(tail(QStringLiteral("log/cupsd.out")) + tail(QStringLiteral("log/error_log"))));
        QString said;
        QVERIFY2(client(QStringLiteral("lpadmin"),
                        {QStringLiteral("-p"), queueName, QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                         QStringLiteral("-P"), ppd, QStringLiteral("-E")},
                        &said) == 0,
                 qPrintable(said));
    }

    void cleanupTestCase() {
        if (scheduler.state() == QProcess::NotRunning)
            return;
        scheduler.terminate();
        if (!scheduler.waitForFinished(5000)) {
            scheduler.kill();
            scheduler.waitForFinished(2000);
        }
    }

    // The queue receives the work's paper, and what it prints holds the whole sheet: on paper
    // of that size, in either orientation (a printer may turn a landscape page onto its paper).
    void queueReceivesTheWorksPaper_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("covers");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<PrintDialogVisit::Properties>("properties");
        QTest::addColumn<int>("choosePaper"); // in the queue's properties; -1 keeps the work's
        QTest::addColumn<QString>("status");
        const QSizeF a3(842, 1191), a4(595, 842), a5(420, 595), letter(612, 792);
        using Properties = PrintDialogVisit::Properties;
        const auto shown = Properties::Confirmed;
        QTest::newRow("a4-landscape")
            << QStringLiteral("A4") << true << false << QStringLiteral("A4") << a4 << shown << -1 << sentStatus;
        QTest::newRow("covers") << QString() << true << true << QStringLiteral("A4") << a4 << shown << -1
                                << sentStatus;
        QTest::newRow("a3") << QStringLiteral("A3") << false << false << QStringLiteral("A3") << a3 << shown
                            << -1 << sentStatus;
        QTest::newRow("a5-landscape")
            << QStringLiteral("A5") << true << false << QStringLiteral("A5") << a5 << shown << -1 << sentStatus;
        QTest::newRow("a3-properties-unopened") << QStringLiteral("A3") << false << false << QStringLiteral("A3")
                                                << a3 << Properties::Unopened << -1 << sentStatus;
        QTest::newRow("a5-landscape-properties-cancelled")
            << QStringLiteral("A5") << true << false << QStringLiteral("A5") << a5 << Properties::Cancelled << -1
            << sentStatus;
        // A queue's Letter paper takes an A3 sheet shrunk, and the status line says so by the
        // paper's common name (the queue logs its first paper of that size, "AnsiA").
        QTest::newRow("a3-landscape-on-letter")
            << QStringLiteral("A3") << true << false << QStringLiteral("AnsiA") << letter << shown
            << int(QPageSize::Letter)
            << QStringLiteral("İş yazdırma sistemine gönderildi. Sayfa Letter kâğıda %66 küçültülerek basıldı; "
                              "ölçüler gerçek boyutunda değil.");
    }
    void queueReceivesTheWorksPaper() {
        QFETCH(QString, paper);
        QFETCH(bool, landscape);
        QFETCH(bool, covers);
        QFETCH(QString, media);
        QFETCH(QSizeF, points);
        QFETCH(PrintDialogVisit::Properties, properties);
        QFETCH(int, choosePaper);
        QFETCH(QString, status);
        const QDir out(at(QStringLiteral("out")));
        const QStringList before = out.entryList({QStringLiteral("*.pdf")}, QDir::Files);
        const qsizetype logged = pageLog().size();
        auto work = shownGridWork(0);
        putEdgePhotos(*work, folder.path(), paper, landscape, covers);
        PrintDialogVisit visit;
        visit.printer = queueName;
        visit.properties = properties;
        if (choosePaper >= 0)
            visit.paper = QPageSize::PageSizeId(choosePaper);
        answerPrintDialog(visit);
        Seams seams;
        printPhotos(*work, nullptr);
        QVERIFY2(visit.printed, qPrintable(visit.printers.join(u',')));
        QCOMPARE(seams.alerts.size(), 0);
        QCOMPARE(work->status(), status);
        QVERIFY2(idle(20), qPrintable(tail(QStringLiteral("log/error_log"))));

        // The job's media, as the queue logged it for each page.
        QStringList logLines = pageLog().mid(logged);
        QVERIFY(!logLines.isEmpty());
        logLines.replaceInStrings(QRegularExpression(QStringLiteral("^\\d+ ")), QString());
        QCOMPARE(logLines, QStringList(logLines.size(), media));

        QStringList written = out.entryList({QStringLiteral("*.pdf")}, QDir::Files);
        for (const QString& name : before)
            written.removeOne(name);
        QCOMPARE(written.size(), 1);
        const QString pdf = out.filePath(written.first());
        const QList<QSizeF> pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        const bool upright = samePoints(pages[0], landscape ? points.transposed() : points);
        QVERIFY2(upright || samePoints(pages[0], landscape ? points : points.transposed()),
                 qPrintable(QStringLiteral("%1 x %2").arg(pages[0].width()).arg(pages[0].height())));
        // A turned page may be turned either way.
        const QImage page = renderedPage(pdf);
        QString seen, seenOtherWay;
        QVERIFY2(showsBothEdges(page, !upright, seen) ||
                     showsBothEdges(page.mirrored(true, true), !upright, seenOtherWay),
                 qPrintable(seen + QLatin1String(", ") + seenOtherWay));
    }
};

QTEST_MAIN(PrintQueueTest)
#include "tst_printqueue.moc"
