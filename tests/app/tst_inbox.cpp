// Taking browser jobs out of the inbox folder: which file, when, and what happens to bad ones.
#include "appfixture.h"
#include "core/printjob.h"
#include "core/supportfolder.h"
#include "editor/imagefixture.h"
#include "smalldisk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTest>
#include <QUuid>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {

const QString firstName = QStringLiteral("11111111-1111-1111-1111-111111111111.json");
const QString secondName = QStringLiteral("22222222-2222-2222-2222-222222222222.json");

QByteArray validJob() {
    return PrintJob{1,
                    QStringLiteral("A4"),
                    2,
                    {{QStringLiteral("https://example.com/a.jpg"), QStringLiteral("a"),
                      QStringLiteral("original"), std::nullopt}}}
        .toJson();
}

QString jobs() {
    return supportFolder() + QStringLiteral("/Jobs");
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The jobs a scan would take: a job whose photos are still coming stays under another name.
QStringList waiting() {
    return QDir(jobs()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}

void putJob(const QString& name, const QByteArray& bytes, const QDateTime& modified = {}) {
    QDir().mkpath(jobs());
    QFile file(jobs() + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    QVERIFY(file.flush()); // a later flush would set the date again
    if (modified.isValid())
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Gives the work `count` photos, so it is no longer untouched.
void fill(Work& work, int count) {
    Photo photo;
    photo.title = QStringLiteral("a.jpg");
    photo.width = 400;
    photo.height = 300;
    work.photos = QList<Photo>(count, photo);
    work.refresh();
}

} // namespace

class TestInbox : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    std::unique_ptr<Workspace> workspace;

    QString failed() const { return supportFolder() + QStringLiteral("/FailedJobs"); }

private slots:
    void initTestCase() {
        // Downloads a taken job starts go to a closed local port and fail at once; nothing leaves
        // the machine.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    }

    void init() {
        fixture = std::make_unique<AppFixture>();
        workspace = std::make_unique<Workspace>();
        workspace->launched = true;
    }
    void cleanup() {
        workspace.reset();
        fixture.reset();
    }

    void badJobsAreSetAside_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("one byte over the limit") << QByteArray(8388609, ' ') << "Chrome aktarımı çok büyük.";
        QTest::newRow("not JSON") << QByteArray("{\"version\":") << "Kayıt geçerli bir JSON metni değil.";
        QTest::newRow("not a job") << QByteArray(R"({"version":1})") << "Kayıtta \"paper\" alanı eksik.";
        QTest::newRow("invalid job") << QByteArray(R"({"version":1,"paper":"A4","count":37,"photos":[]})")
                                     << "Asıl görsel veya önizleme adresi geçersiz.";
    }
    void badJobsAreSetAside() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        putJob(firstName, bytes);
        workspace->scanInbox();
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(fixture->alerts[0].message, error);
        QVERIFY(entries(jobs()).isEmpty());
        const QStringList moved = entries(failed());
        QCOMPARE(moved.size(), 1);
        QVERIFY(moved[0] != firstName && moved[0].endsWith(".json"));
        QCOMPARE(moved[0], moved[0].toUpper().replace(".JSON", ".json"));
        QFile file(failed() + QLatin1Char('/') + moved[0]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), bytes.size());
        QVERIFY(!workspace->incoming);
    }

    void pipeIsNotWaitedFor() {
        QDir().mkpath(jobs());
        const QString pipe = jobs() + QLatin1Char('/') + firstName;
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        workspace->scanInbox();
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(fixture->alerts[0].message, QStringLiteral("Chrome aktarımı çok büyük."));
        QVERIFY(!QFileInfo::exists(pipe));
    }

    void jobAtTheLimitIsRead() {
        // A valid job padded to exactly the limit passes the size test and goes to a work.
        QByteArray bytes = validJob();
        bytes += QByteArray(8388608 - bytes.size(), ' ');
        putJob(firstName, bytes);
        workspace->scanInbox();
        QVERIFY(fixture->alerts.isEmpty());
        QVERIFY(waiting().isEmpty());
        QCOMPARE(workspace->documents.size(), 1);
        QVERIFY(!workspace->incoming);
    }

    // Which work takes a job: a new one when none is open, an untouched active one without a
    // question, otherwise as the user answers.
    void jobFindsItsWork_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("works");
        QTest::addColumn<int>("taker"); // index of the work that took the job; -1 for none
        QTest::newRow("no work open") << "none" << 0 << false << 1 << 0;
        QTest::newRow("untouched work") << "empty" << 0 << false << 1 << 0;
        QTest::newRow("add to the work") << "photos" << 0 << true << 1 << 0;
        QTest::newRow("new work") << "photos" << 1 << true << 2 << 1;
        QTest::newRow("declined") << "photos" << 2 << true << 1 << -1;
        QTest::newRow("escape declines") << "photos" << escapeKey << true << 1 << -1;
    }
    void jobFindsItsWork() {
        QFETCH(QString, before);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(int, works);
        QFETCH(int, taker);
        if (before != QLatin1String("none")) {
            Work* work = workspace->newDocument();
            if (before == QLatin1String("photos")) {
                fill(*work, 2);
            }
        }
        fixture->answer = answer;
        putJob(firstName, validJob());
        workspace->scanInbox();

        QCOMPARE(fixture->alerts.size(), asked ? 1 : 0);
        if (asked) {
            const dialogs::Alert& question = fixture->alerts[0];
            QCOMPARE(question.message, QStringLiteral("Tarayıcıdan gelen görseller"));
            QCOMPARE(question.informativeText,
                     QStringLiteral("1 görsel “Adsız çalışma 1” çalışmasına eklensin mi?"));
            QCOMPARE(question.buttons,
                     (QStringList{QStringLiteral("Mevcut çalışmaya ekle"), QStringLiteral("Yeni çalışma aç"),
                                  QStringLiteral("Vazgeç")}));
        }
        QVERIFY(waiting().isEmpty());
        QVERIFY(!QFileInfo::exists(failed()));
        QCOMPARE(workspace->documents.size(), works);
        for (int i = 0; i < works; ++i)
            QCOMPARE(workspace->documents[i]->busy, i == taker); // the taker downloads
        QVERIFY(!workspace->incoming);
    }

    // A job leaves the inbox only once the user declined it: a question that a quit ends, or that
    // closes without an answer, leaves it for the next scan or the next start.
    void unansweredQuestionKeepsTheJob_data() {
        QTest::addColumn<bool>("quitting");
        QTest::newRow("ended by a quit") << true;
        QTest::newRow("closed without an answer") << false;
    }
    void unansweredQuestionKeepsTheJob() {
        QFETCH(bool, quitting);
        fill(*workspace->newDocument(), 2);
        putJob(firstName, validJob());
        const Seams answers(alertsAnsweredBy([&](const dialogs::Alert&) {
            workspace->terminating = quitting;
            return quitting ? 2 : -1; // the quit answers "Vazgeç"
        }));
        workspace->scanInbox();
        QCOMPARE(entries(jobs()), QStringList{firstName});
        QCOMPARE(workspace->documents.size(), 1);
        QVERIFY(!workspace->documents[0]->busy);
        QVERIFY(!workspace->incoming);
    }

    // A job taken into a work stays in the inbox, out of the scans' way, until its photos are in
    // the work: a program that ends before then gives it back at its next start.
    void takenJobStaysUntilItsPhotosAreIn() {
        putJob(firstName, validJob());
        workspace->scanInbox();
        QCOMPARE(workspace->documents.size(), 1);
        QVERIFY(workspace->documents[0]->busy); // downloading
        const QString taken = firstName + QStringLiteral(".taken");
        QCOMPARE(entries(jobs()), QStringList{taken});

        workspace = std::make_unique<Workspace>(); // the program ends during the download
        workspace->launched = true;
        workspace->scanInbox();
        QVERIFY(workspace->documents.isEmpty());
        WorkImports::returnUnfinishedJobs(); // the next start
        QCOMPARE(entries(jobs()), QStringList{firstName});

        fixture->answers = {1, 0}; // "Bu görseli atla", then "Tamam"
        workspace->scanInbox();
        QCOMPARE(workspace->documents.size(), 1);
        QTRY_VERIFY(!workspace->documents[0]->busy);
        QCOMPARE(fixture->alerts.last().message, QStringLiteral("0 görsel eklendi, 1 görsel alınamadı."));
        QCOMPARE(entries(jobs()), QStringList());
    }

    // A job given back after a kill (its photos partly or wholly in the restored work already)
    // brings only the photos no work holds yet: the question counts only those, and a job whose
    // photos are all in goes without a question. Here each photo comes from its preview, as the
    // originals cannot be fetched.
    void givenBackJobBringsOnlyWhatIsMissing_data() {
        QTest::addColumn<bool>("allIn");
        QTest::newRow("some photos in") << false;
        QTest::newRow("all photos in") << true;
    }
    void givenBackJobBringsOnlyWhatIsMissing() {
        QFETCH(bool, allIn);
        PrintJob job{1, QStringLiteral("A4"), 2, {}};
        const QByteArray png = imageBytes(QSize(40, 30), Qt::darkGreen);
        for (const char* name : {"p1", "p2", "p3"}) {
            job.photos.append(
                {QStringLiteral("https://example.com/%1.jpg").arg(QLatin1String(name)),
                 QString::fromLatin1(name), QStringLiteral("original"),
                 QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())});
        }
        const QByteArray bytes = job.toJson();
        putJob(firstName, bytes);
        // Each original fails, and its preview is taken ("Eldeki görseli kullan") or skipped.
        fixture->answers = allIn ? QList<int>{0, 0, 0} : QList<int>{0, 0, 2, 0};
        workspace->scanInbox();
        QCOMPARE(workspace->documents.size(), 1);
        Work* work = workspace->documents.first();
        QTRY_VERIFY(!work->busy);
        QCOMPARE(work->photos.size(), allIn ? 3 : 2);
        putJob(firstName, bytes); // as the next start after a kill gives it back
        const qsizetype asked = fixture->alerts.size();

        fixture->answers = {0, 0}; // "Mevcut çalışmaya ekle", then the preview
        workspace->scanInbox();
        QTRY_VERIFY(!work->busy);
        QCOMPARE(entries(jobs()), QStringList());
        QCOMPARE(workspace->documents.size(), 1);
        if (allIn) {
            QCOMPARE(fixture->alerts.size(), asked);
        } else {
            QCOMPARE(fixture->alerts.at(asked).informativeText,
                     QStringLiteral("1 görsel “Adsız çalışma 1” çalışmasına eklensin mi?"));
        }
        QStringList titles;
        for (const Photo& photo : std::as_const(work->photos))
            titles.append(photo.title);
        QCOMPARE(titles, (QStringList{QStringLiteral("p1 · önizleme"), QStringLiteral("p2 · önizleme"),
                                      QStringLiteral("p3 · önizleme")}));
    }

    void oldestJobFirst_data() {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("second");
        QTest::addColumn<QString>("taken");
        const QDateTime now = QDateTime::currentDateTime();
        QTest::newRow("older date") << now << now.addSecs(-60) << secondName;
        QTest::newRow("same date, name order") << now << now << firstName;
    }
    void oldestJobFirst() {
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, second);
        QFETCH(QString, taken);
        putJob(firstName, "first", first);
        putJob(secondName, "second", second);
        workspace->scanInbox();
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(entries(jobs()), QStringList{taken == firstName ? secondName : firstName});
    }

    void otherEntriesAreLeftAlone() {
        const QStringList others{"readme.txt", "job.json", "11111111-1111-1111-1111-111111111111.JSON",
                                 "11111111-1111-1111-1111-111111111111.json.tmp"};
        for (const QString& name : others)
            putJob(name, "x");
        workspace->scanInbox();
        QVERIFY(fixture->alerts.isEmpty());
        putJob(QStringLiteral("abcdefab-1111-1111-1111-111111111111.json"), "x"); // lower case is a job
        workspace->scanInbox();
        QCOMPARE(fixture->alerts.size(), 1);
        QStringList left = others;
        left.sort();
        QCOMPARE(entries(jobs()), left);
    }

    void guardsHoldJobsBack_data() {
        QTest::addColumn<QString>("guard");
        QTest::newRow("not launched") << "launched";
        QTest::newRow("check mode") << "testing";
        QTest::newRow("taking something in") << "incoming";
        QTest::newRow("quitting") << "terminating";
        QTest::newRow("active work busy") << "busy";
    }
    void guardsHoldJobsBack() {
        QFETCH(QString, guard);
        putJob(firstName, "not json");
        if (guard == "launched")
            workspace->launched = false;
        workspace->testing = guard == "testing";
        workspace->incoming = guard == "incoming";
        workspace->terminating = guard == "terminating";
        if (guard == "busy")
            workspace->newDocument()->busy = true;
        workspace->scanInbox();
        QVERIFY(fixture->alerts.isEmpty());
        QCOMPARE(entries(jobs()), QStringList{firstName});
        QCOMPARE(workspace->incoming, guard == "incoming");
    }

    // A job the work refuses stays and is asked about again at the next scan, also when an
    // untouched work is in front by then; a new work or declining settles it and the jobs behind
    // it follow; adding it again is refused again.
    void refusedJobIsAskedAgain_data() {
        QTest::addColumn<bool>("opened"); // a new work opened after the refusal
        QTest::addColumn<int>("answer");  // to the second question
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("works");
        QTest::newRow("new work") << false << 1 << QStringList{secondName} << 2;
        QTest::newRow("declined") << false << 2 << QStringList{secondName} << 1;
        QTest::newRow("added again") << false << 0 << QStringList{firstName, secondName} << 1;
        QTest::newRow("added to a work opened meanwhile") << true << 0 << QStringList{secondName} << 2;
    }
    void refusedJobIsAskedAgain() {
        QFETCH(bool, opened);
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        QFETCH(int, works);
        fill(*workspace->newDocument(), 100);
        const QDateTime now = QDateTime::currentDateTime();
        putJob(firstName, validJob(), now.addSecs(-60));
        putJob(secondName, validJob(), now);
        const auto questions = [this] {
            return std::count_if(fixture->alerts.cbegin(), fixture->alerts.cend(),
                                 [](const dialogs::Alert& alert) {
                                     return alert.message == QStringLiteral("Tarayıcıdan gelen görseller");
                                 });
        };
        fixture->answers = {0, 0, answer};
        workspace->scanInbox();
        QCOMPARE(fixture->alerts.size(), 2);
        QCOMPARE(fixture->alerts[1].informativeText,
                 QStringLiteral("Bir çalışmada en fazla 100 fotoğraf olabilir."));
        QCOMPARE(entries(jobs()), (QStringList{firstName, secondName}));

        if (opened)
            workspace->newDocument();
        workspace->scanInbox();
        QCOMPARE(questions(), 2);
        QCOMPARE(fixture->alerts[2].informativeText,
                 QStringLiteral("1 görsel “Adsız çalışma %1” çalışmasına eklensin mi?").arg(opened ? 2 : 1));
        QCOMPARE(waiting(), left);
        QCOMPARE(workspace->documents.size(), works);
        QCOMPARE(fixture->alerts.size(), answer == 0 && !opened ? 4 : 3);
        QVERIFY(!workspace->incoming);

        // The job behind it is next, unless the work that took the first one is still downloading.
        if (answer == 2) {
            fixture->answer = 2;
            workspace->scanInbox();
            QCOMPARE(questions(), 3);
            QVERIFY(waiting().isEmpty());
        }
    }

    // A bad job that cannot be set aside is reported once and passed over: the jobs behind it
    // are taken in order.
    void unmovableJobIsPassedOver() {
        QFile blocker(failed());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QDateTime now = QDateTime::currentDateTime();
        putJob(firstName, "not json", now.addSecs(-60));
        putJob(secondName, validJob(), now);
        workspace->scanInbox();
        QCOMPARE(fixture->alerts.size(), 1);
        workspace->scanInbox();
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(waiting(), QStringList{firstName});
        QCOMPARE(workspace->documents.size(), 1);
        QVERIFY(workspace->documents[0]->busy); // downloading the second job
    }

    // A job that can be neither taken nor set aside is shown once; later scans try it again
    // without a word, and take it or set it aside once they can.
    void stuckJobIsShownOnce_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readOnlyInbox"); // else "FailedJobs" cannot be made
        QTest::newRow("bad job, no place to set it aside") << QByteArray("not json") << false;
        QTest::newRow("good job, inbox read-only") << validJob() << true;
    }
    void stuckJobIsShownOnce() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readOnlyInbox);
        putJob(firstName, bytes);
        QFile blocker(failed());
        std::optional<ReadOnlyFolder> readOnly;
        if (readOnlyInbox) {
            readOnly.emplace(jobs());
            if (!readOnly->mounted())
                QSKIP("a read-only inbox needs a bind mount (root)");
        } else {
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
        }
        const auto release = [&] {
            if (readOnly)
                readOnly->release();
            blocker.remove();
        };
        for (int scan = 0; scan < 5; ++scan)
            workspace->scanInbox();
        const qsizetype shown = fixture->alerts.size();
        release();
        QCOMPARE(shown, 1);
        QVERIFY(!workspace->incoming);

        workspace->scanInbox();
        QCOMPARE(fixture->alerts.size(), 1);
        QVERIFY(waiting().isEmpty());
        QCOMPARE(entries(failed()).size(), readOnlyInbox ? 0 : 1);
        QCOMPARE(workspace->documents.size(), readOnlyInbox ? 1 : 0);
    }

    void missingInboxIsEmpty() {
        workspace->scanInbox();
        QVERIFY(fixture->alerts.isEmpty());
        QVERIFY(!QFile::exists(jobs()));
    }
};

QTEST_MAIN(TestInbox)
#include "tst_inbox.moc"
