// A recovery record that cannot be restored, as the user meets it: the real program on a virtual X
// server, its alerts answered with keys typed by xdotool.
#include "foldersnapshot.h"
#include "killfixture.h"
#include "processes.h"
#include "testsupport.h"
#include "xwindows.h"

#include "core/jsonread.h"
#include "store/projectstore.h"
#include "store/recovery.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <sys/stat.h>

namespace {

constexpr int waitMs = 20000;

// A session folder whose record names one photo, whose image is `kind`: text or a pipe; empty when
// it could not be made.
QString brokenSession(const QString& support, const QString& kind) {
    RecoveryRecord record;
    record.session = QUuid::createUuid();
    record.project.photos.append(StoredPhoto{.id = QUuid::createUuid(),
                                             .title = QStringLiteral("a.png"),
                                             .asset = QStringLiteral("a.png"),
                                             .zoom = 1});
    record.updated = QDateTime::currentDateTimeUtc();
    const QString folder = support + QStringLiteral("/Sessions/") + jsonread::uuidText(record.session);
    const QString asset = folder + QStringLiteral("/Assets/a.png");
    if (!QDir().mkpath(folder + QStringLiteral("/Assets")))
        return QString();
    if (kind == QLatin1String("pipe")) {
        if (::mkfifo(QFile::encodeName(asset).constData(), 0600) != 0)
            return QString();
    } else {
        QFile text(asset);
        if (!text.open(QIODevice::WriteOnly) || text.write("no image") < 0)
            return QString();
    }
    QFile file(folder + QStringLiteral("/recovery.json"));
    const QByteArray bytes = record.encoded();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return folder;
}

} // namespace

class RestoreScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_SCREEN(); }

    // The failure's alert waits for its answer; then the work's window closes, its folder stays,
    // and an empty work takes its place, as a plain start gives one.
    void failedRestoreLeavesAnEmptyWork_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not-an-image") << QStringLiteral("text");
        QTest::newRow("pipe") << QStringLiteral("pipe");
    }
    void failedRestoreLeavesAnEmptyWork() {
        QFETCH(QString, kind);
        HermeticStorage storage;
        const QString session = brokenSession(storage.path(), kind);
        QVERIFY(!session.isEmpty());
        const auto before = folderSnapshot(session);
        std::unique_ptr<QProcess> process =
            startLayvo(QStringLiteral(LAYVO_BINARY), storage.path(), QStringLiteral("xcb"), {});

        const QString question = nextAlert(QString());
        QVERIFY2(!question.isEmpty(), "no recovery offer");
        typeInto(question, QStringLiteral("Return")); // "Çalışmaları geri yükle"
        const QString failure = nextAlert(question);
        QVERIFY2(!failure.isEmpty(), "no alert for the failed restore");
        QTest::qWait(1500);
        QVERIFY2(visibleWindows(QStringLiteral("^Vellumo$")).split(QLatin1Char('\n')).contains(failure),
                 "the alert went away unanswered");
        QVERIFY(!visibleWindows(QStringLiteral("^Adsız çalışma 1 · ")).isEmpty());

        typeInto(failure, QStringLiteral("Return"));
        QVERIFY2(!focusWindow(QStringLiteral("^Adsız çalışma 2 · "), waitMs).isEmpty(), "no empty work");
        QTRY_VERIFY(visibleWindows(QStringLiteral("^Adsız çalışma 1 · ")).isEmpty());
        QVERIFY(visibleWindows(QStringLiteral("^Vellumo$")).isEmpty());
        QVERIFY2(stillRunning(*process), "the program ended");
        QCOMPARE(folderSnapshot(session), before);
        killNow(*process);
    }

    // A record whose bundle was saved after it was written (the clerk put the offer off, opened
    // the bundle, changed and saved it): restored and quit with Ctrl+Q, it is saved beside the
    // bundle as a work never saved, and the bundle keeps its newer save.
    void recordOlderThanItsBundleIsNotSavedOverIt() {
        HermeticStorage storage;
        const QString library = storage.path() + QStringLiteral("/Projects");
        QVERIFY(QDir().mkpath(library));
        const QString bundle = library + QStringLiteral("/Kitap.vellumo");
        QTemporaryDir sources;
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(Qt::darkYellow);
        QVERIFY(picture.save(sources.filePath(QStringLiteral("a.png")), "PNG"));
        ProjectManifest saved;
        saved.title = QStringLiteral("Kitap");
        saved.photos.append(StoredPhoto{.id = QUuid::createUuid(),
                                        .title = QStringLiteral("a.png"),
                                        .asset = QStringLiteral("a.png"),
                                        .zoom = 1});
        const QHash<QUuid, QString> files{{saved.photos[0].id, sources.filePath(QStringLiteral("a.png"))}};
        ProjectStore::save(saved, files, bundle);

        // The record: the photo turned once since the bundle was opened.
        RecoveryRecord record;
        record.session = QUuid::createUuid();
        record.project = ProjectStore::read(bundle);
        record.savedFingerprint = record.project.fingerprint();
        record.project.photos[0].turns = 1;
        record.projectPath = bundle;
        record.updated = QDateTime::currentDateTimeUtc();
        const QString session =
            storage.path() + QStringLiteral("/Sessions/") + jsonread::uuidText(record.session);
        QVERIFY(QDir().mkpath(session + QStringLiteral("/Assets")));
        QVERIFY(QFile::copy(sources.filePath(QStringLiteral("a.png")),
                            session + QStringLiteral("/Assets/a.png")));
        QFile recordFile(session + QStringLiteral("/recovery.json"));
        QVERIFY(recordFile.open(QIODevice::WriteOnly) && recordFile.write(record.encoded()) > 0);
        recordFile.close();
        // Saved later with the photo turned twice.
        saved.photos[0].turns = 2;
        ProjectStore::save(saved, files, bundle);

        std::unique_ptr<QProcess> process =
            startLayvo(QStringLiteral(LAYVO_BINARY), storage.path(), QStringLiteral("xcb"), {});
        const QString offer = nextAlert(QString());
        QVERIFY2(!offer.isEmpty(), "no recovery offer");
        typeInto(offer, QStringLiteral("Return")); // "Çalışmaları geri yükle"
        const QString window = focusWindow(QStringLiteral(" · Vellumo"), waitMs);
        QVERIFY2(!window.isEmpty(), "no work window");
        QTest::qWait(1500); // the restore of one photo
        typeInto(window, QStringLiteral("ctrl+q"));
        QVERIFY2(process->waitForFinished(waitMs), "the quit did not end the program");
        QCOMPARE(ProjectStore::read(bundle).photos[0].turns, 2);
        const ProjectManifest beside =
            ProjectStore::read(library + QStringLiteral("/Adsız çalışma 1.vellumo"));
        QCOMPARE(beside.photos[0].turns, 1);
    }
};

QTEST_MAIN(RestoreScreenTest)
#include "restorescreen.moc"
