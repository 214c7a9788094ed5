/*
 * Runs the document-check script on a new fixture work under five prepared conditions, then checks
 * the JSON report it writes, the work's status line and what is left on disk. Each data row sets
 * the photo count, an obstacle set up before the run, the expected error text (empty for a pass)
 * and the library bundle name the work should end up in. The test polls for the report, compares
 * the status with the row's error or the shared pass message, and stops there on an error. On a
 * pass it goes on to check the saved bundle, the kept session folder and its recovery record, and
 * the recovery offer.
 */
#include "killfixture.h"
#include "worksfixture.h"

#include "checks/documentchecknames.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

namespace {

// Status the work shows when the error column is empty.
const QString passed = QStringLiteral("Kayıt, kurtarma ve çalışma yönetimi kontrolleri geçti.");

} // namespace

class DocumentChecksTest : public QObject {
    Q_OBJECT

private slots:
    void runsTheScript_data() {
        QTest::addColumn<int>("photos");
        QTest::addColumn<QString>("prepare"); // what stands in the way before the run
        QTest::addColumn<QString>("error");   // empty: the run passes
        QTest::addColumn<QString>("bundle");  // the library bundle the work ends up in
        QTest::newRow("passes") << 3 << QString() << QString() << QStringLiteral("Tam çalışma.vellumo");
        // A folder already holds the plain bundle name, so the saved work is expected to take the
        // " 2" suffix.
        QTest::newRow("library name taken")
            << 2 << QStringLiteral("taken") << QString() << QStringLiteral("Tam çalışma 2.vellumo");
        QTest::newRow("one photo") << 1 << QString() << QStringLiteral("Deneme görselleri yüklenmedi.")
                                   << QString();
        // The layout undo must come back to 4 photos per page on A4.
        QTest::newRow("other page settings")
            << 3 << QStringLiteral("six per page")
            << QStringLiteral("Düzen geri alma konum ve yönü geri getirmedi.") << QString();
        // A plain file sits where the library folder should go, so creating the folder fails and
        // the expected error is the system's ENOTDIR text.
        QTest::newRow("library cannot be made")
            << 3 << QStringLiteral("blocked") << QString::fromLocal8Bit(strerror(ENOTDIR)) << QString();
    }
    void runsTheScript() {
        QFETCH(int, photos);
        QFETCH(QString, prepare);
        QFETCH(QString, error);
        QFETCH(QString, bundle);
        WorksFixture fixture;
        QTemporaryDir out;
        const QString folder = out.filePath(QStringLiteral("rapor/klasör"));
        if (prepare == QLatin1String("taken"))
            QVERIFY(QDir().mkpath(fixture.library() + QStringLiteral("/Tam çalışma.vellumo")));
        if (prepare == QLatin1String("blocked")) {
            // Opening for writing creates the file; it stays on disk after the QFile closes at the
            // end of the block.
            QFile blocker(fixture.library());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        Work* work = fixture.workspace->newDocument();
        addPhotos(*work, photos);
        if (prepare == QLatin1String("six per page")) {
            work->automaticLayout = false;
            work->settings.count = 6;
            work->refresh();
        }
        // The session folder before the run, removed from the list below so that only the restored
        // work's folder is counted.
        const QString first = work->sessionDirectory();
        fixture.workspace->runDocumentChecks(*work, folder);
        const QString file = folder + QStringLiteral("/document-check.json");
        // Polls for up to 30 seconds, since the checks run asynchronously and the report appears
        // only when they finish.
        QVERIFY(QTest::qWaitFor([&] { return !readReport(file).isEmpty(); }, 30000));

        const QJsonObject report = readReport(file);
        // The report holds one key: "error" on failure, "checks" on a pass.
        QCOMPARE(report.size(), 1);
        QCOMPARE(work->status(), error.isEmpty() ? passed : error);
        QVERIFY(fixture.alerts.isEmpty());
        // The layout check writes its file only when the work has at least two photos, so the
        // one-photo row fails before reaching it.
        QCOMPARE(QFile::exists(folder + QStringLiteral("/layout-check.json")), photos >= 2);
        if (!error.isEmpty()) {
            QCOMPARE(report[QLatin1String("error")].toString(), error);
            return;
        }
        QCOMPARE(report[QLatin1String("checks")].toArray(), documentCheckNames());
        // The test work alone is left, saved in the library and unchanged since.
        QCOMPARE(fixture.workspace->documents, QList<Work*>{work});
        QCOMPARE(*work->projectPath, fixture.library() + QLatin1Char('/') + bundle);
        QVERIFY(!isDirty(*work));
        // Equal fingerprints show the bundle on disk matches the work in memory.
        QCOMPARE(ProjectStore::read(*work->projectPath).fingerprint(), manifest(*work).fingerprint());
        // The restored work's folder stays with a record that the next start offers back.
        QStringList kept = sessionFolders(fixture.support());
        kept.removeAll(first);
        QCOMPARE(kept.size(), 1);
        const RecoveryRecord record = ProjectStore::readRecovery(kept.first());
        QCOMPARE(record.projectPath, work->projectPath);
        QCOMPARE(record.project.photos.size(), photos);
        fixture.answer = 1; // "Daha sonra"
        fixture.workspace->offerRecovery();
        QCOMPARE(
            fixture.takeMessages(),
            QStringList{QStringLiteral("2 çalışma, son otomatik kayıtlarıyla geri yüklenebilir. Daha sonra "
                                       "derseniz kurtarma dosyaları korunur.")});
    }
};

QTEST_MAIN(DocumentChecksTest)
#include "tst_documentchecks.moc"
