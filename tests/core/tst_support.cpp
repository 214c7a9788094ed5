/*
 * Tests the error helpers and supportFolder. supportFolder picks the storage folder from, in
 * order, a string key in a small JSON file under the application folder, an environment variable,
 * and a fallback under the generic data location. init removes that file and the variable before
 * each test, so rows do not see each other's setup, and writeInfo creates the share folder and
 * overwrites the file. The file tests also check that supportFolder inspects the file without
 * blocking and reads it again only when it has changed.
 */
#include "core/error.h"
#include "core/supportfolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>

class SupportTest : public QObject {
    Q_OBJECT

    QString infoPath() const { return applicationFolder() + QStringLiteral("/share/info.json"); }

    // Creates the share folder first, since opening the file would fail without it, and truncates
    // so a shorter record leaves no tail from an earlier one.
    void writeInfo(const QByteArray& json) {
        QDir().mkpath(applicationFolder() + QStringLiteral("/share"));
        QFile file(infoPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

private slots:
    // Runs before each test function and each data row, so every row starts with neither the file
    // nor the variable set.
    void init() {
        QFile::remove(infoPath());
        qunsetenv("VELLUMO_TEST_STORAGE");
    }
    void cleanupTestCase() { QFile::remove(infoPath()); }

    void issueCarriesMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("sentence") << QStringLiteral("Projedeki sayfa ayarları geçersiz.");
        QTest::newRow("empty") << QString();
    }
    void issueCarriesMessage() {
        QFETCH(QString, message);
        // issue builds an error from the message alone: a fixed domain, code 1, and what() giving
        // the same text in UTF-8, also when the message is empty.
        const Error error = issue(message);
        QCOMPARE(error.description(), message);
        QCOMPARE(error.domain(), QStringLiteral("Layvo"));
        QCOMPARE(error.code(), qint64(1));
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }

    void platformErrorsKeepTheirDescription() {
        QFile file(QStringLiteral("/nonexistent/for/sure"));
        QVERIFY(!file.open(QIODevice::ReadOnly));
        // fileError takes the QFile's own errorString and uses a domain other than the one issue
        // uses.
        const Error error = fileError(file);
        QCOMPARE(error.description(), file.errorString());
        QVERIFY(error.domain() != QStringLiteral("Layvo"));
    }

    void supportFolderOrder_data() {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("envSet");
        QTest::addColumn<QString>("expected");
        const QString fallback =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Layvo");
        QTest::newRow("key wins over variable")
            << QByteArray(R"({"VellumoTestRoot":"/tmp/root-a"})") << QByteArray("/tmp/env") << true
            << QStringLiteral("/tmp/root-a");
        // A key that is not a string is ignored as if absent, so the variable decides.
        QTest::newRow("number key ignored") << QByteArray(R"({"VellumoTestRoot":3})") << QByteArray("/tmp/env")
                                            << true << QStringLiteral("/tmp/env");
        QTest::newRow("list key ignored, no variable")
            << QByteArray(R"({"VellumoTestRoot":["/x"]})") << QByteArray() << false << fallback;
        // A variable set to the empty string still counts and resolves to the current directory,
        // not to the fallback.
        QTest::newRow("empty variable still counts")
            << QByteArray() << QByteArray("") << true << QDir::currentPath();
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << false << fallback;
    }
    // Whatever lies at info.json is looked at without waiting on it and read only when it is a
    // plain file of a size such a file has.
    void infoFileIsReadOnlyWhenPlain_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        QTest::newRow("pipe") << QStringLiteral("pipe") << false;
        QTest::newRow("folder") << QStringLiteral("folder") << false;
        QTest::newRow("64 KiB") << QStringLiteral("full") << true;
        QTest::newRow("one byte more") << QStringLiteral("over") << false;
    }
    void infoFileIsReadOnlyWhenPlain() {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        QDir().mkpath(applicationFolder() + QStringLiteral("/share"));
        const QByteArray record = R"({"VellumoTestRoot":"/tmp/root-a"})";
        if (kind == QLatin1String("pipe")) {
            // An ordinary open of a FIFO blocks until a writer appears, so reading it would hang;
            // the variable is expected to win instead.
            QCOMPARE(::mkfifo(QFile::encodeName(infoPath()).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(infoPath()));
        } else {
            // Pads the record with spaces to exactly 65536 bytes, plus one more when kind is
            // "over" because the bool adds 0 or 1; trailing spaces keep the JSON valid.
            writeInfo(record + QByteArray(65536 - record.size() + (kind == QLatin1String("over")), ' '));
        }
        qputenv("VELLUMO_TEST_STORAGE", "/tmp/env");
        const QString folder = supportFolder();
        // Removes the directory made by the folder row, which init's QFile::remove would leave
        // behind; for the other kinds it does nothing.
        QDir().rmdir(infoPath());
        QCOMPARE(folder, read ? QStringLiteral("/tmp/root-a") : QStringLiteral("/tmp/env"));
    }

    // Read on every turn of the inbox's timer, the file is read again only once it changed:
    // rewritten in place with its size and time kept, it is not; another file put in its place,
    // or another size, is.
    void infoFileIsReadAgainOnlyWhenChanged() {
        const auto stamped = [this](const QByteArray& json, const timespec& modified, bool replace) {
            // With replace, the new content goes to a side file that is then renamed over the
            // original, so a different file takes its place; otherwise the file is overwritten in
            // place.
            const QString written = replace ? infoPath() + QStringLiteral(".new") : infoPath();
            QFile file(written);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(json), json.size());
            file.close();
            // Sets both access and modification time to the given stamp, so only the size or the
            // file's replacement can show the change.
            const timespec times[2] = {modified, modified};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(written).constData(), times, 0), 0);
            if (replace)
                QCOMPARE(::rename(QFile::encodeName(written).constData(), QFile::encodeName(infoPath()).constData()), 0);
        };
        writeInfo(R"({"VellumoTestRoot":"/tmp/root-a"})");
        QCOMPARE(supportFolder(), QStringLiteral("/tmp/root-a"));
        struct stat first {};
        QCOMPARE(::stat(QFile::encodeName(infoPath()).constData(), &first), 0);
        // Same length as root-a, same stamp, written in place: the folder read earlier is kept.
        stamped(R"({"VellumoTestRoot":"/tmp/root-b"})", first.st_mtim, false);
        QCOMPARE(supportFolder(), QStringLiteral("/tmp/root-a"));
        // Replaced by rename, with the same size and stamp: it is read again.
        stamped(R"({"VellumoTestRoot":"/tmp/root-c"})", first.st_mtim, true);
        QCOMPARE(supportFolder(), QStringLiteral("/tmp/root-c"));
        // One byte longer, written in place with the same stamp: the size difference alone makes
        // it read again.
        stamped(R"({"VellumoTestRoot":"/tmp/root-dd"})", first.st_mtim, false);
        QCOMPARE(supportFolder(), QStringLiteral("/tmp/root-dd"));
    }

    void supportFolderOrder() {
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, env);
        QFETCH(bool, envSet);
        QFETCH(QString, expected);
        if (!info.isEmpty())
            writeInfo(info);
        if (envSet)
            qputenv("VELLUMO_TEST_STORAGE", env);
        QCOMPARE(supportFolder(), expected);
    }
};

QTEST_GUILESS_MAIN(SupportTest)
#include "tst_support.moc"
