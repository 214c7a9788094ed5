// A real headless Chromium with the application's extension, registered by the registration
// code in the browser profile, pings the bridge and sends a job that lands in "Jobs"; then the
// extension's picker makes a job of a served page of image results, lays its marks over images
// of a placed body, a scrolling pane and a collapsing banner, and sends large inline thumbnails in
// jobs the bridge takes, one job for each double click on "Gönder". Pages that work against the
// operator cannot tick or send for them nor keep the picker away, and a reload of the extension
// during a send leaves a bar that says so.
#include "app/hostmanifest.h"
#include "core/printjob.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString appFolder = QStringLiteral(APP_FOLDER);

QJsonObject readObject(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestChromium : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString storage;
    PrintJob job;
    QJsonObject report;

    // The queued jobs whose photos' titles all begin with the text.
    QList<PrintJob> jobsOf(const QString& titles) const {
        QList<PrintJob> jobs;
        for (const PrintJob& each : queuedJobs()) {
            if (std::all_of(each.photos.begin(), each.photos.end(),
                            [&](const auto& photo) { return photo.title.startsWith(titles); }))
                jobs.append(each);
        }
        return jobs;
    }

    QList<PrintJob> queuedJobs() const {
        QList<PrintJob> jobs;
        for (const QString& name : QDir(storage + QStringLiteral("/Jobs")).entryList(QDir::Files)) {
            QFile file(storage + QStringLiteral("/Jobs/") + name);
            if (file.open(QIODevice::ReadOnly))
                jobs.append(PrintJob::fromJson(file.readAll()));
        }
        return jobs;
    }

private slots:
    // One browser run for all the cases below.
    void initTestCase() {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (chromium.isEmpty() || python.isEmpty())
            QSKIP("needs chromium and python3");

        const QString config = dir.filePath(QStringLiteral("config"));
        storage = dir.filePath(QStringLiteral("storage"));
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("VELLUMO_TEST_STORAGE", storage.toUtf8()); // the bridge inherits it through the browser

        // An application folder of the test's own, whose stand-in application only notes its start.
        const QString bin = dir.filePath(QStringLiteral("Vellumo.app/bin"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(dir.filePath(QStringLiteral("Vellumo.app/share"))));
        QVERIFY(QFile::copy(QStringLiteral(BRIDGE_BINARY), bin + QStringLiteral("/LayvoBridge")));
        // While the file "hold" is there, it keeps the bridge waiting for its start.
        QVERIFY(writeFile(bin + QStringLiteral("/Layvo"),
                          "#!/bin/sh\n"
                          "touch \"$VELLUMO_TEST_STORAGE/started\"\n"
                          "[ -e \"$VELLUMO_TEST_STORAGE/hold\" ] || exit 0\n"
                          "touch \"$VELLUMO_TEST_STORAGE/holding\"\n"
                          "while [ -e \"$VELLUMO_TEST_STORAGE/hold\" ]; do sleep 0.05; done\n"));
        QFile(bin + QStringLiteral("/Layvo"))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Vellumo.app/share/info.json")),
                          R"({"CFBundleShortVersionString":"9.8.7"})"));

        const QString id = readObject(appFolder + QStringLiteral("/share/info.json"))
                               .value(QStringLiteral("defaultExtensionId"))
                               .toString();
        hostmanifest::save(id, hostmanifest::paths(), bin + QStringLiteral("/LayvoBridge"));

        job = PrintJob{1,
                       QStringLiteral("A5"),
                       2,
                       {{QStringLiteral("https://example.com/a.jpg"), QStringLiteral("Kedi"),
                         QStringLiteral("original"), std::nullopt}}};
        QProcess probe;
        probe.start(python,
                    {QStringLiteral(PROBE_SCRIPT), chromium, config + QStringLiteral("/chromium"),
                     appFolder + QStringLiteral("/share/extension"), id, QString::fromUtf8(job.toJson())});
        QVERIFY(probe.waitForFinished(170000));
        const QByteArray output = probe.readAllStandardOutput();
        report = QJsonDocument::fromJson(output).object();
        QVERIFY2(!report.contains("error"), output.left(4000).constData());
    }

    void extensionReachesTheBridge() {
        QCOMPARE(report.value("extensionLoaded"), QJsonValue(true));
        QCOMPARE(report.value("popup").toString(), QStringLiteral("Sürüm 9.8.7 · uygulama kurulu"));
        const QJsonObject ping = report.value("ping").toObject();
        QCOMPARE(ping.value("ok"), QJsonValue(true));
        QCOMPARE(ping.value("version"), QJsonValue("9.8.7"));
        QCOMPARE(report.value("job").toObject(), (QJsonObject{{"ok", true}, {"count", 1}, {"queued", true}}));
        QVERIFY(queuedJobs().contains(job));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(storage + QStringLiteral("/started")), 10000);
    }

    void pickerSendsWhatTheProgramTakes() {
        // The picker sends every ticked image the program takes, each by its real address, and
        // leaves out, marked, the two it would refuse (one on the search engine's own host and
        // one that is nothing but a placeholder of one pixel) and an inline image too large to send.
        const QJsonObject picker = report.value("picker").toObject();
        const QString origin = picker.value("origin").toString();
        const QString thumbnail = picker.value("thumbnail").toString();
        const QString original = QStringLiteral("original");
        QCOMPARE(picker.value("offered").toArray(),
                 QJsonArray({true, true, true, true, true, true, true, true, true, true, true}));
        QCOMPARE(picker.value("lateOffered"), QJsonValue(true));
        const PrintJob picked{
            1,
            QStringLiteral("A4"),
            1,
            {{QStringLiteral("https://photos.example.com/deniz.jpg"), QStringLiteral("Deniz"), original,
              thumbnail},
             {QStringLiteral("http://cdn.example.net/kent.png"), QStringLiteral("Kent"), original,
              QStringLiteral("https://encrypted-tbn0.gstatic.com/images?q=tbn:ANd9Gc")},
             {QStringLiteral("https://cdn.example.org/images?id=7"), QStringLiteral("Dağ"), original,
              std::nullopt},
             {origin + QStringLiteral("/photos/gol.png"), QStringLiteral("Göl"), original, std::nullopt},
             {origin + QStringLiteral("/photos/orman-1600.png"), QStringLiteral("Orman"), original,
              std::nullopt},
             {origin + QStringLiteral("/photos/kule-2x.png"), QStringLiteral("Kule"), original, std::nullopt},
             // A srcset without spaces after its commas, an address with a comma in it.
             {origin + QStringLiteral("/photos/kale.png?boy=2,0"), QStringLiteral("Kale"), original,
              std::nullopt},
             {QString(), QStringLiteral("Köprü"), QStringLiteral("unresolved"), thumbnail},
             {origin + QStringLiteral("/photos/gec.png"), QStringLiteral("Geç"), original, std::nullopt}}};
        QCOMPARE(PrintJob::fromJson(picker.value("job").toObject()), picked);
        QCOMPARE(picker.value("reply").toObject(),
                 (QJsonObject{{"ok", true}, {"count", 9}, {"queued", true}}));
        QCOMPARE(picker.value("shown").toString(),
                 QStringLiteral(
                     "9 görsel gönderildi. 2 görselin adresi kabul edilmiyor; kırmızıyla işaretlendi. 1 görsel "
                     "gönderilemeyecek kadar büyük; kırmızıyla işaretlendi."));
        QCOMPARE(picker.value("leftOutMarks"), QJsonValue(3));
        // Past a hundred ticks the picker says so instead of dropping images at sending.
        QCOMPARE(picker.value("manyOffered"), QJsonValue(101));
        QCOMPARE(picker.value("manyCount").toString(), QStringLiteral("100 görsel"));
        QCOMPARE(picker.value("manyShown").toString(), QStringLiteral("En fazla 100 görsel seçilebilir."));

        QVERIFY(queuedJobs().contains(picked));
    }

    // Each mark lies exactly over its image although the body is placed with a margin, and
    // follows a pane that scrolls: over the image that came in, no longer over the one that left.
    void marksFollowTheirImages() {
        const QJsonObject placing = report.value("placing").toObject();
        QCOMPARE(placing.value("before").toArray(), QJsonArray({0, 0, QJsonValue::Null}));
        QCOMPARE(placing.value("after").toArray(), QJsonArray({0, QJsonValue::Null, 0}));
    }

    // A banner collapsing above the images moves them up with no scroll, and their marks with them.
    void marksFollowALayoutChange() {
        const QJsonObject collapsing = report.value("collapsing").toObject();
        QCOMPARE(collapsing.value("before").toArray(), QJsonArray({0, 0}));
        QCOMPARE(collapsing.value("after").toArray(), QJsonArray({0, 0}));
        QCOMPARE(collapsing.value("scrolled"), QJsonValue(0));
    }

    // On pages that never settle each mark lies over its image: a gallery whose images arrive as
    // they come into view and push what follows down, results that come as the end comes near, a
    // ticker that moves and changes its height, and a carousel that slides from before the
    // picker opened (followed within a frame of its movement).
    void marksFollowPagesThatNeverSettle() {
        const QJsonObject following = report.value("following").toObject();
        for (const char* page : {"lazyOpened", "infiniteOpened", "tickerOpened", "carouselOpened"})
            QVERIFY2(following.value(page).toBool(), page);
        QCOMPARE(following.value("lazy").toArray(), QJsonArray({0, 0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(following.value("lazyBack").toArray(), QJsonArray({0}));
        QCOMPARE(following.value("infinite").toArray(),
                 QJsonArray({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        for (const QJsonValue sample : following.value("ticker").toArray())
            QCOMPARE(sample.toArray(), QJsonArray({0, 0, 0}));
        const QJsonArray carousel = following.value("carousel").toArray();
        QCOMPARE(carousel.size(), 3);
        double least = 1e9;
        double most = -1e9;
        for (const QJsonValue sample : carousel) {
            for (const QJsonValue offset : sample.toObject().value("offsets").toArray())
                QVERIFY2(offset.isDouble() && offset.toInt() <= 2,
                         QJsonDocument(carousel).toJson().constData());
            least = std::min(least, sample.toObject().value("at").toDouble());
            most = std::max(most, sample.toObject().value("at").toDouble());
        }
        QVERIFY(most - least >= 20);
    }

    // "Gönder" pressed twice in a hurry makes one job, also for each part of a send the bridge
    // takes in two: until the bridge answers, the button takes no press and the bar says why.
    void aDoubleClickSendsOnce() {
        const QJsonObject picker = report.value("picker").toObject();
        QCOMPARE(picker.value("sent"), QJsonValue(1));
        QCOMPARE(picker.value("sending").toArray(), QJsonArray({"9 görsel gönderiliyor…", true}));
        const QJsonArray rounds = report.value("large").toObject().value("rounds").toArray();
        QCOMPARE(rounds.size(), 2);
        QCOMPARE(rounds.at(0).toObject().value("sent"), QJsonValue(1));
        QCOMPARE(rounds.at(0).toObject().value("sending").toArray(),
                 QJsonArray({"15 görsel gönderiliyor…", true}));
        QCOMPARE(rounds.at(1).toObject().value("sent"), QJsonValue(1));
        QCOMPARE(rounds.at(1).toObject().value("sending").toArray(),
                 QJsonArray({"1 görsel gönderiliyor…", true}));
    }

    // Sixteen inline thumbnails of some 730 kB each are more than the bridge takes in one
    // message: the first job keeps every photo that fits, originals without the previews that do
    // not; the photo left over stays ticked and goes in the next job.
    void largeJobsFitTheBridge() {
        const QJsonObject large = report.value("large").toObject();
        QCOMPARE(large.value("offered"), QJsonValue(16));
        const QJsonArray rounds = large.value("rounds").toArray();
        QCOMPARE(rounds.size(), 2);

        const QJsonObject first = rounds.at(0).toObject();
        QJsonArray photos;
        for (int i = 1; i <= 4; ++i)
            photos.append(QJsonArray({QStringLiteral("Büyük %1").arg(i), "original",
                                      QStringLiteral("https://photos.example.com/buyuk-%1.jpg").arg(i),
                                      i < 4 ? QJsonValue::Null : QJsonValue("small")}));
        for (int i = 5; i <= 15; ++i)
            photos.append(QJsonArray({QStringLiteral("Büyük %1").arg(i), "unresolved", "", "large"}));
        QCOMPARE(first.value("photos").toArray(), photos);
        QCOMPARE(first.value("reply").toObject(),
                 (QJsonObject{{"ok", true}, {"count", 15}, {"queued", true}}));
        QCOMPARE(first.value("shown").toString(),
                 QStringLiteral("15 görsel gönderildi. 1 görsel bu gönderime sığmadı; seçili kaldı, yeniden "
                                "Gönder'e basın."));
        QCOMPARE(first.value("count").toString(), QStringLiteral("1 görsel"));
        QCOMPARE(first.value("open"), QJsonValue(true));

        const QJsonObject second = rounds.at(1).toObject();
        QCOMPARE(second.value("photos").toArray(),
                 QJsonArray({QJsonArray({QStringLiteral("Büyük 16"), "unresolved", "", "large"})}));
        QCOMPARE(second.value("reply").toObject(),
                 (QJsonObject{{"ok", true}, {"count", 1}, {"queued", true}}));
        QCOMPARE(second.value("open"), QJsonValue(false));

        // Both are in "Jobs", beside the two jobs of the cases above.
        QCOMPARE(jobsOf(QStringLiteral("Büyük")).size(), 2);
        QCOMPARE(queuedJobs().size() - jobsOf(QStringLiteral("Saldırı")).size() -
                     jobsOf(QStringLiteral("Yenileme")).size(),
                 4);
    }

    void pageCannotActForTheOperator_data() {
        QTest::addColumn<QString>("attack");
        // Clicks on the marks, on "Gönder" and on whatever lies over the images; key events; the
        // picker's old names planted before it opens; its host restyled, hidden and covered; its
        // host taken away.
        for (const char* attack : {"clicks", "keys", "ids", "restyle", "remove"})
            QTest::newRow(attack) << QString::fromLatin1(attack);
    }

    // The page's own script works on the picker every 50 ms from the moment it opens: nothing is
    // ticked or sent by it, and the operator's own clicks tick the two images and send them.
    void pageCannotActForTheOperator() {
        QFETCH(QString, attack);
        const QJsonObject step = report.value("hostile").toObject().value(attack).toObject();
        QCOMPARE(step.value("opened"), QJsonValue(true));
        QVERIFY(step.value("attacks").toInt() >= 5);
        QCOMPARE(step.value("attacked").toObject().value("count").toString(), QStringLiteral("0 görsel"));
        QCOMPARE(step.value("ticked").toArray(), QJsonArray({true, true}));
        QCOMPARE(step.value("before").toObject().value("count").toString(), QStringLiteral("2 görsel"));
        QCOMPARE(step.value("closed"), QJsonValue(true));
        const QString title = QStringLiteral("Saldırı %1 ").arg(attack);
        const QList<PrintJob> jobs = jobsOf(title.trimmed());
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first().photos.size(), 2);
        QCOMPARE(jobs.first().photos.at(0).title, title + QStringLiteral("1"));
        QCOMPARE(jobs.first().photos.at(1).title, title + QStringLiteral("3"));
    }

    // The extension reloaded while the bridge works on a job that it queues: the bar says the
    // extension is gone and the photos may have arrived, takes no more presses, and a new picker
    // opens on the page in its place and sends.
    void reloadDuringASend() {
        const QJsonObject reload = report.value("reload").toObject();
        QCOMPARE(reload.value("opened"), QJsonValue(true));
        QCOMPARE(reload.value("ticked").toArray(), QJsonArray({true, true, true}));
        QCOMPARE(reload.value("sending").toObject().value("result").toString(),
                 QStringLiteral("2 görsel gönderiliyor…"));
        const QString gone = QStringLiteral(
            "Eklentiyle bağlantı kesildi; 2 görsel uygulamaya ulaşmış olabilir. Sayfayı yenileyin.");
        for (const char* when : {"gone", "pressedAgain"}) {
            const QJsonObject bar = reload.value(when).toObject();
            QCOMPARE(bar.value("result").toString(), gone);
            QCOMPARE(bar.value("sendOff"), QJsonValue(true));
            QCOMPARE(bar.value("marks"), QJsonValue(0));
        }
        QCOMPARE(reload.value("reopened"), QJsonValue(true));
        QCOMPARE(reload.value("pickers"), QJsonValue(1));
        QCOMPARE(reload.value("fresh").toObject().value("count").toString(), QStringLiteral("0 görsel"));
        QCOMPARE(reload.value("fresh").toObject().value("result").toString(), QString());
        QCOMPARE(reload.value("closed"), QJsonValue(true));
        // The job the bridge queued is there once, and so is the one sent after.
        const QList<PrintJob> jobs = jobsOf(QStringLiteral("Yenileme"));
        QCOMPARE(jobs.size(), 2);
        QStringList titles;
        for (const PrintJob& each : jobs) {
            QStringList names;
            for (const auto& photo : each.photos)
                names.append(photo.title);
            titles.append(names.join(QLatin1Char(',')));
        }
        titles.sort();
        QCOMPARE(titles,
                 QStringList({QStringLiteral("Yenileme 1,Yenileme 2"), QStringLiteral("Yenileme 3")}));
    }
};

QTEST_GUILESS_MAIN(TestChromium)
#include "tst_chromium.moc"
