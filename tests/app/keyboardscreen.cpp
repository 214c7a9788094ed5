// Where the keyboard is once a window that opened busy turns idle, and after photos come in: the
// real program on a virtual X server, at scale 1 and 2, its keys typed by xdotool.
#include "import/testproxy.h"
#include "killfixture.h"
#include "testsupport.h"
#include "xwindows.h"

#include "core/jsonread.h"
#include "core/printjob.h"
#include "store/fileops.h"
#include "store/recovery.h"

#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <memory>

namespace {

constexpr int waitMs = 20000;

QByteArray pngOf(const QSize& size, const QColor& colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The session records of the support folder that can be read now.
QList<RecoveryRecord> records(const QString& support) {
    QList<RecoveryRecord> found;
    for (const QString& folder : sessionFolders(support)) {
        try {
            found.append(ProjectStore::readRecovery(folder));
        } catch (const Error&) {
            // not written yet, or being written
        }
    }
    return found;
}

// What a work titled `title` that was never saved leaves behind for the recovery offer: its
// session folder with a record of two photos and their copies.
bool leaveSession(const QString& support, const QString& title) {
    QTemporaryDir made;
    const QString bundle = makeTwentyPhotoBundle(made.filePath(QStringLiteral("kaynak.vellumo")), 2, title);
    RecoveryRecord record;
    record.session = QUuid::createUuid();
    record.project = ProjectStore::read(bundle);
    record.updated = QDateTime::currentDateTimeUtc();
    const QString session = support + QStringLiteral("/Sessions/") + jsonread::uuidText(record.session);
    const QString assets = session + QStringLiteral("/Assets");
    if (!QDir().mkpath(assets))
        return false;
    for (const StoredPhoto& photo : std::as_const(record.project.photos)) {
        if (!QFile::copy(bundle + QStringLiteral("/Assets/") + photo.asset, assets + u'/' + photo.asset))
            return false;
    }
    QFile file(session + QStringLiteral("/recovery.json"));
    const QByteArray bytes = record.encoded();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class KeyboardScreenTest : public QObject {
    Q_OBJECT
    // A job's photos come from HTTPS hosts behind this proxy, whose authority the program's
    // copy trusts through the info file beside it.
    TestProxy proxy;
    bool proxied = false;
    QTemporaryDir folder;
    std::unique_ptr<HermeticStorage> storage;
    std::unique_ptr<QProcess> program;

    QString application() const { return folder.filePath(QStringLiteral("Vellumo.app/bin/Layvo")); }

    std::unique_ptr<QProcess> start(const QStringList& arguments, const QString& scale) {
        const QString proxyAddress = QStringLiteral("http://127.0.0.1:%1").arg(proxy.serverPort());
        const QString own = storage->path();
        return startLayvo(application(), own, QStringLiteral("xcb"), arguments, [&](QProcess& process) {
            QProcessEnvironment environment = process.processEnvironment();
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
            for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"})
                environment.remove(QString::fromLatin1(name));
            environment.insert(QStringLiteral("https_proxy"), proxyAddress);
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), own + QStringLiteral("/config"));
            environment.insert(QStringLiteral("XDG_DATA_HOME"), own + QStringLiteral("/data"));
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), own + QStringLiteral("/cache"));
            process.setProcessEnvironment(environment);
        });
    }

    // Space, then Right, typed into the window as the user would. On the page Space does nothing
    // and Right moves the selected photo a millimetre, which the record of the work `ofWork`
    // picks shows with all its `photos`. On a control Space presses it: "Geri al" undoes the
    // import, "Chrome bağlantısı" opens its dialog.
    void checkThePageTakesTheKeys(const QString& window,
                                  const std::function<bool(const RecoveryRecord&)>& ofWork,
                                  qsizetype photos) {
        QTest::qWait(1000); // the window's own last steps once the work is idle
        typeInto(window, QStringLiteral("space"));
        // The photos of the work's record, and whether the selected one was moved.
        const auto shown = [&]() -> std::pair<qsizetype, bool> {
            for (const RecoveryRecord& record : records(storage->path())) {
                const ProjectManifest& work = record.project;
                if (ofWork(record))
                    return {work.photos.size(), work.selected >= 0 && work.selected < work.photos.size() &&
                                                    work.photos[work.selected].frame.has_value()};
            }
            return {0, false};
        };
        const auto moved = [&] { return shown() == std::pair(photos, true); };
        bool done = false;
        // A key that came while the work was still busy moved nothing; the next one does.
        for (int attempt = 0; attempt < 5 && !done && visibleWindows(QStringLiteral("^Vellumo$")).isEmpty();
             ++attempt) {
            typeInto(window, QStringLiteral("Right"));
            done = QTest::qWaitFor(moved, 2000);
        }
        QVERIFY2(visibleWindows(QStringLiteral("^Vellumo$")).isEmpty(), "Space opened a dialog");
        QVERIFY2(done, qPrintable(QStringLiteral("the page did not take the keys: the work has %1 photos, %2")
                                      .arg(shown().first)
                                      .arg(shown().second ? QStringLiteral("one moved")
                                                          : QStringLiteral("none moved"))));
    }

private slots:
    void initTestCase() {
        SKIP_WITHOUT_SCREEN();
        proxied = proxy.prepare({QStringLiteral("photos.example.com")});
        if (proxied)
            proxy.routes[QStringLiteral("photos.example.com/deniz.png")] = {
                {200, {{"Content-Type", "image/png"}}, pngOf({90, 60}, Qt::darkCyan)}};
        // A copy of the build's program beside an info file that names the proxy's authority.
        const QString app = folder.filePath(QStringLiteral("Vellumo.app"));
        QVERIFY(QDir().mkpath(app + QStringLiteral("/bin")) && QDir().mkpath(app + QStringLiteral("/share")));
        QVERIFY(QFile::copy(QStringLiteral(LAYVO_BINARY), application()));
        QFile info(app + QStringLiteral("/share/info.json"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        QJsonObject values;
        if (proxied)
            values.insert(QStringLiteral("updateCaCertificates"), proxy.caFile());
        QVERIFY(info.write(QJsonDocument(values).toJson()) > 0);
    }
    void init() { storage = std::make_unique<HermeticStorage>(); }
    void cleanup() {
        if (program && program->state() != QProcess::NotRunning)
            killNow(*program);
        program.reset();
        storage.reset();
        // The next start registers the program's name on the bus anew.
        QVERIFY(QTest::qWaitFor(
            [] {
                return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("com.vellumo"));
            },
            waitMs));
    }

    // A window that opens busy (a restore, an opening) has the keyboard on the page once it is
    // idle; photos that come in (a browser job, a paste) leave it on the page it was on.
    void keyboardOnThePage_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("scale");
        for (const char* way : {"restore", "opened into a new window", "browser job", "paste"}) {
            for (const char* scale : {"1", "2"})
                QTest::addRow("%s, scale %s", way, scale)
                    << QString::fromLatin1(way) << QString::fromLatin1(scale);
        }
    }
    void keyboardOnThePage() {
        QFETCH(QString, way);
        QFETCH(QString, scale);
        const QString support = storage->path();
        const auto anyWork = [](const RecoveryRecord&) { return true; };
        if (way == QLatin1String("restore")) {
            QVERIFY(leaveSession(support, QStringLiteral("Kurtarilan")));
            program = start({}, scale);
            const QString offer = nextAlert(QString());
            QVERIFY2(!offer.isEmpty(), "no recovery offer");
            // Return chooses "Çalışmaları geri yükle". It is typed again while the offer is still
            // shown: on a loaded machine a key can come before a window just shown takes keys.
            const auto offered = [&] {
                return visibleWindows(QStringLiteral("^Vellumo$")).split(u'\n').contains(offer);
            };
            for (int attempt = 0; attempt < 3 && offered(); ++attempt) {
                typeInto(offer, QStringLiteral("Return"));
                if (QTest::qWaitFor([&] { return !offered(); }, 3000))
                    break;
            }
            // The restored work's name comes once it is idle.
            const QString window = focusWindow(QStringLiteral("^Kurtarilan · "), waitMs);
            QVERIFY2(!window.isEmpty(),
                     qPrintable(QStringLiteral("the work was not restored; shown: ") +
                                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"), QStringLiteral("."),
                                         QStringLiteral("getwindowname"), QStringLiteral("%@")})));
            checkThePageTakesTheKeys(window, anyWork, 2);
        } else if (way == QLatin1String("opened into a new window")) {
            const QString first = makeTwentyPhotoBundle(support + QStringLiteral("/Birinci.vellumo"), 2,
                                                        QStringLiteral("Birinci"));
            const QString second = makeTwentyPhotoBundle(support + QStringLiteral("/Ikinci.vellumo"), 3,
                                                         QStringLiteral("Ikinci"));
            program = start({first}, scale);
            QVERIFY2(!focusWindow(QStringLiteral("^Birinci · "), waitMs).isEmpty(),
                     "the first work did not open");
            // A second start hands the bundle over; the work with photos keeps its window.
            const std::unique_ptr<QProcess> handOver = start({second}, scale);
            QVERIFY(handOver->waitForFinished(waitMs));
            const QString window = focusWindow(QStringLiteral("^Ikinci · "), waitMs);
            QVERIFY2(!window.isEmpty(), "the second work did not open");
            checkThePageTakesTheKeys(
                window, [&](const RecoveryRecord& record) { return record.projectPath == second; }, 3);
        } else if (way == QLatin1String("browser job")) {
            if (!proxied)
                QSKIP("needs openssl for the photo host's certificate");
            program = start({}, scale);
            const QString window = focusWindow(QStringLiteral("^Adsız çalışma 1 · "), waitMs);
            QVERIFY2(!window.isEmpty(), "no work window");
            QTest::qWait(500); // as the clerk, who looks before the job comes
            const PrintJob job{1,
                               QStringLiteral("A4"),
                               2,
                               {{QStringLiteral("https://photos.example.com/deniz.png"),
                                 QStringLiteral("Deniz"), QStringLiteral("original"), std::nullopt}}};
            const QString jobs = support + QStringLiteral("/Jobs");
            fileops::makeFolders(jobs);
            fileops::writeAtomically(jobs + u'/' + jsonread::uuidText(QUuid::createUuid()) +
                                         QStringLiteral(".json"),
                                     job.toJson());
            // The job goes once its photo is in the work and the work is idle.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return QDir(jobs).isEmpty(QDir::Files) && !records(support).isEmpty() &&
                                    records(support).first().project.photos.size() == 1;
                         },
                         waitMs),
                     "the job's photo did not come");
            checkThePageTakesTheKeys(window, anyWork, 1);
        } else {
            auto* copied = new QMimeData;
            copied->setData(QStringLiteral("image/png"), pngOf({80, 50}, Qt::darkGreen));
            QGuiApplication::clipboard()->setMimeData(copied);
            program = start({}, scale);
            const QString window = focusWindow(QStringLiteral("^Adsız çalışma 1 · "), waitMs);
            QVERIFY2(!window.isEmpty(), "no work window");
            QTest::qWait(500);
            typeInto(window, QStringLiteral("ctrl+v"));
            // This process serves the clipboard while it waits.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             const QList<RecoveryRecord> written = records(support);
                             return !written.isEmpty() && written.first().project.photos.size() == 1;
                         },
                         waitMs),
                     "the pasted photo did not come");
            checkThePageTakesTheKeys(window, anyWork, 1);
        }
    }
};

QTEST_MAIN(KeyboardScreenTest)
#include "keyboardscreen.moc"
