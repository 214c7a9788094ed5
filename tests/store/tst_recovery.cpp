/*
 * Tests reading and writing of recovery records. sampleRecord builds a one-photo record, and
 * encoded() serialises it. writeFile stores the bytes as recovery.json inside a folder, and
 * ProjectStore::readRecovery reads that folder back; errorOf captures the error text of any failed
 * read. Data-driven rows feed malformed or oversized records and entries that are not plain files,
 * compare the exact error text, and check that each read leaves the folder unchanged.
 * RecoveryWriter is checked for ordered completion callbacks on the main thread,
 * last-submission-wins after drain, and failure reporting for a missing target folder.
 */
#include "core/jsonread.h"
#include "foldersnapshot.h"
#include "store/recovery.h"
#include "store/recoverywriter.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Expected text where the folder name or the version is rejected; several rows share it and
// compare it exactly.
const QString invalidMessage = QStringLiteral("Kurtarma kaydı geçersiz.");

// Builds a record with one photo and photo 0 selected; the caller supplies the session so a test
// can make the folder name match it or not.
RecoveryRecord sampleRecord(const QUuid& session) {
    RecoveryRecord record;
    record.session = session;
    record.project.title = QStringLiteral("Düğün");
    record.project.photos.append(StoredPhoto{.id = QUuid::createUuid(),
                                             .title = QStringLiteral("a.png"),
                                             .asset = QStringLiteral("A.image"),
                                             .zoom = 1.5});
    record.project.selected = 0;
    // The 1'500 ms past this base instant is what the encoder writes as "updated":1.5, as
    // recordRoundTrip checks.
    record.updated = QDateTime::fromMSecsSinceEpoch(978'307'200'000 + 1'500, Qt::UTC);
    return record;
}

// Creates the parent folders first so a path like <root>/<uuid>/recovery.json can be written in
// one call; Truncate replaces any earlier contents.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Re-encodes a record with one key changed; passing QJsonValue::Undefined removes the key instead.
// QJsonObject keeps keys sorted, so the output keeps the sorted compact layout apart from the
// edited key.
QByteArray withKey(const QByteArray& record, const QString& key, const QJsonValue& value) {
    QJsonObject object = QJsonDocument::fromJson(record).object();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class RecoveryTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Every folder built here lives under the one temporary dir owned by the test object and goes
    // away with it.
    QString folderNamed(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

private slots:
    void recordRoundTrip() {
        const QUuid session = QUuid::createUuid();
        RecoveryRecord record = sampleRecord(session);
        record.projectPath = QStringLiteral("/masaüstü/Düğün.vellumo");
        // A non-empty fingerprint makes the encoder write the optional savedFingerprint key so its
        // round trip can be checked.
        record.savedFingerprint = QByteArray(32, '\x7f');
        const QByteArray bytes = record.encoded();
        // Sorted keys, no whitespace, the optional keys present.
        QVERIFY(bytes.startsWith("{\"project\":{"));
        QVERIFY(bytes.contains("\"updated\":1.5"));
        QVERIFY(bytes.contains(QByteArray("\"session\":\"" + jsonread::uuidText(session).toLatin1() + "\"")));
        // The reader is given the folder, named by the session's UUID text, and finds
        // recovery.json inside it.
        const QString folder = folderNamed(jsonread::uuidText(session));
        writeFile(folder + QStringLiteral("/recovery.json"), bytes);
        const RecoveryRecord read = ProjectStore::readRecovery(folder);
        QCOMPARE(read.session, session);
        QCOMPARE(read.project, record.project);
        QCOMPARE(read.projectPath, record.projectPath);
        QCOMPARE(read.savedFingerprint, record.savedFingerprint);
        QCOMPARE(read.updated, record.updated);

        // Without the optional keys both are absent; a lower-case folder name is accepted.
        const RecoveryRecord plain = sampleRecord(session);
        QVERIFY(!plain.encoded().contains("projectPath") && !plain.encoded().contains("savedFingerprint"));
        const QString lower = folderNamed(jsonread::uuidText(session).toLower());
        writeFile(lower + QStringLiteral("/recovery.json"), plain.encoded());
        const RecoveryRecord again = ProjectStore::readRecovery(lower);
        QVERIFY(!again.projectPath && !again.savedFingerprint);
    }

    // Each row has a folder selector, the file bytes and the expected error; "ok" means no error
    // is expected, and an empty string means any non-empty error.
    void hostileRecords_data() {
        QTest::addColumn<QString>("folder"); // "own", "other" or a literal name
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QUuid session = QUuid::createUuid();
        const QByteArray good = sampleRecord(session).encoded();
        // One photo plus 100 added gives 101, which the row below expects to be refused.
        RecoveryRecord big = sampleRecord(session);
        for (int i = 0; i < 100; ++i)
            big.project.photos.append(StoredPhoto{.id = QUuid::createUuid(),
                                                  .title = QStringLiteral("x"),
                                                  .asset = QString::number(i),
                                                  .zoom = 1});
        QTest::newRow("folder of another session") << QStringLiteral("other") << good << invalidMessage;
        QTest::newRow("folder name not a UUID") << QStringLiteral("not-a-session") << good << invalidMessage;
        QTest::newRow("version 2") << QStringLiteral("own") << withKey(good, QStringLiteral("version"), 2)
                                   << invalidMessage;
        QTest::newRow("101 photos") << QStringLiteral("own") << big.encoded()
                                    << QStringLiteral("Proje biçimi veya fotoğraf listesi geçersiz.");
        // Spaces only, yet the size message is expected rather than a parse error, so the size is
        // judged before the content.
        QTest::newRow("3 MB record") << QStringLiteral("own") << QByteArray(3 * 1024 * 1024, ' ')
                                     << QStringLiteral("Kurtarma kaydı çok büyük.");
        QTest::newRow("no updated") << QStringLiteral("own")
                                    << withKey(good, QStringLiteral("updated"), QJsonValue::Undefined)
                                    << QString();
        QTest::newRow("fingerprint not Base64")
            << QStringLiteral("own")
            << withKey(good, QStringLiteral("savedFingerprint"), QStringLiteral("@@")) << QString();
        const QString updatedUnreadable = QStringLiteral("Kurtarma kaydında “updated” okunamadı.");
        // Out-of-range timestamps in either direction get the dedicated message, while the 3.2e13
        // row below still reads without error.
        QTest::newRow("updated 1e300")
            << QStringLiteral("own") << withKey(good, QStringLiteral("updated"), 1e300) << updatedUnreadable;
        QTest::newRow("updated -1e16")
            << QStringLiteral("own") << withKey(good, QStringLiteral("updated"), -1e16) << updatedUnreadable;
        QTest::newRow("updated a million years on")
            << QStringLiteral("own") << withKey(good, QStringLiteral("updated"), 3.2e13)
            << QStringLiteral("ok");
        QTest::newRow("null optional keys read as absent")
            << QStringLiteral("own") << withKey(good, QStringLiteral("projectPath"), QJsonValue::Null)
            << QStringLiteral("ok");
        // Kept in a member because each hostileRecords row runs separately and needs the session
        // the good bytes were encoded with.
        sessionForRows = session;
    }
    void hostileRecords() {
        QFETCH(QString, folder);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString own = jsonread::uuidText(sessionForRows);
        // "other" draws a fresh UUID, so the folder has a valid session name that differs from the
        // record's session.
        const QString name = folder == QLatin1String("own")     ? own
                             : folder == QLatin1String("other") ? jsonread::uuidText(QUuid::createUuid())
                                                                : folder;
        // A fresh root per row, so folderSnapshot covers only this row's files.
        QTemporaryDir root;
        const QString path = root.path() + QLatin1Char('/') + name;
        writeFile(path + QStringLiteral("/recovery.json"), bytes);
        const auto before = folderSnapshot(root.path());
        const QString error = errorOf([&] { ProjectStore::readRecovery(path); });
        if (message == QLatin1String("ok"))
            QVERIFY2(error.isEmpty(), qPrintable(error));
        else if (message.isEmpty())
            QVERIFY(!error.isEmpty()); // the decoder's own message
        else
            QCOMPARE(error, message);
        QCOMPARE(folderSnapshot(root.path()), before); // reading never changes the folder
    }

    // Only a plain file is read: a FIFO is refused at once instead of waited on, and a link,
    // even to a good record, is refused as a linked project.json is.
    void recordThatIsNoFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("link to a good record") << QStringLiteral("link");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void recordThatIsNoFile() {
        QFETCH(QString, kind);
        const QUuid session = QUuid::createUuid();
        QTemporaryDir root;
        const QString folder = root.path() + QLatin1Char('/') + jsonread::uuidText(session);
        const QString record = folder + QStringLiteral("/recovery.json");
        QVERIFY(QDir().mkpath(folder));
        if (kind == QLatin1String("fifo")) {
            // mkfifo returns 0 on success; mode 0600 lets only the owner open it.
            QCOMPARE(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
        } else if (kind == QLatin1String("link")) {
            writeFile(root.path() + QStringLiteral("/elsewhere.json"), sampleRecord(session).encoded());
            QVERIFY(QFile::link(root.path() + QStringLiteral("/elsewhere.json"), record));
        } else {
            QVERIFY(QDir().mkpath(record));
        }
        // The FIFO, the link and the folder all get the same size message.
        QCOMPARE(errorOf([&] { ProjectStore::readRecovery(folder); }),
                 QStringLiteral("Kurtarma kaydı çok büyük."));
    }

    void writerKeepsOrder() {
        QTemporaryDir folder;
        RecoveryWriter writer(folder.path());
        QList<int> completed;
        for (int i = 0; i < 3; ++i)
            writer.submit(QByteArray::number(i), [&completed, i](const std::optional<Error>& failure) {
                QVERIFY(!failure);
                completed.append(i);
            });
        // flush writes synchronously: the file is read right after and must hold exactly these
        // bytes, not any of the three submitted ones.
        writer.flush("flushed");
        QFile file(writer.file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("flushed"));
        // Completions arrive on the main thread, in the order of submission.
        QTRY_COMPARE(completed, (QList<int>{0, 1, 2}));

        // Fifty quick submissions; after drain the file holds "49", the last one, so later
        // submissions overwrite earlier ones.
        for (int i = 0; i < 50; ++i)
            writer.submit(QByteArray::number(i), [](const std::optional<Error>&) {});
        writer.drain();
        // Reopened so readAll starts from the beginning again.
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("49"));
    }

    void writerReportsFailures() {
        QTemporaryDir folder;
        // The target folder is never created, so every write fails.
        RecoveryWriter writer(folder.path() + QStringLiteral("/missing"));
        std::optional<Error> reported;
        bool called = false;
        writer.submit("x", [&](const std::optional<Error>& failure) {
            reported = failure;
            called = true;
        });
        // The failure callback arrives through the event loop, so the test spins it until the
        // callback runs.
        QTRY_VERIFY(called);
        QVERIFY(reported);
        // flush reports the same failure as an error instead of through a callback.
        QVERIFY(!errorOf([&] { writer.flush("x"); }).isEmpty());
    }

private:
    // Set by hostileRecords_data and read by every hostileRecords row.
    QUuid sessionForRows;
};

QTEST_MAIN(RecoveryTest)
#include "tst_recovery.moc"
