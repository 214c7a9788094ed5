#include "updatefolders.h"
#include "ziparchive.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTest>

namespace {

const QString digestFailed = QStringLiteral("İndirilen güncelleme dosyasının SHA-256 doğrulaması başarısız oldu.");
const QString unpackFailed = QStringLiteral("Güncelleme paketi açılamadı.");
const QString noBundle = QStringLiteral("Güncelleme paketinde .app uygulaması bulunamadı.");

// Every file under `root` whose name starts with "escape", outside any "extracted" folder.
QStringList escapedFiles(const QString& root) {
    QStringList found;
    QDirIterator walk(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (walk.fileName().startsWith(QLatin1String("escape")) && !path.contains(QLatin1String("/extracted/")))
            found.append(path);
    }
    return found;
}

} // namespace

class InstallationTest : public QObject {
    Q_OBJECT

private slots:
    void refusedArchivesChangeNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("digest-differs") << QStringLiteral("digest-differs") << digestFailed;
        QTest::newRow("digest-with-line-feed") << QStringLiteral("digest-line-feed") << digestFailed;
        QTest::newRow("error-page") << QStringLiteral("not-a-zip") << unpackFailed;
        QTest::newRow("bundle-one-folder-down") << QStringLiteral("nested") << noBundle;
        QTest::newRow("parent-entry") << QStringLiteral("parent") << unpackFailed;
        QTest::newRow("absolute-entry") << QStringLiteral("absolute") << unpackFailed;
        QTest::newRow("link-out-inside-bundle") << QStringLiteral("link-out") << unpackFailed;
        QTest::newRow("bundle-is-a-link-out") << QStringLiteral("bundle-link") << unpackFailed;
        QTest::newRow("write-through-link") << QStringLiteral("through-link") << unpackFailed;
    }
    void refusedArchivesChangeNothing() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        UpdateFolders folders;
        const QByteArray outside = QFile::encodeName(folders.root.filePath(QStringLiteral("outside")));
        QDir().mkpath(QString::fromUtf8(outside));
        ZipArchive zip;
        zip.addFile("Vellumo.app/bin/Layvo", "#!/bin/sh\n");
        QByteArray archive;
        QString digest;
        if (kind == QLatin1String("digest-differs") || kind == QLatin1String("digest-line-feed")) {
            archive = folders.zippedApplication(QStringLiteral("2.0"));
            digest = kind == QLatin1String("digest-differs") ? sha256Of(archive + "x") : sha256Of(archive) + u'\n';
        } else if (kind == QLatin1String("not-a-zip")) {
            archive = "<html><body>404 Not Found</body></html>";
        } else if (kind == QLatin1String("nested")) {
            archive = folders.zippedApplication(QStringLiteral("2.0"), QStringLiteral("release/"));
        } else {
            if (kind == QLatin1String("parent"))
                zip.addFile("../escape-parent.txt", "x");
            else if (kind == QLatin1String("absolute"))
                zip.addFile(outside + "/escape-absolute.txt", "x");
            else if (kind == QLatin1String("link-out"))
                zip.addLink("Vellumo.app/share/extension", "../../../../outside");
            else if (kind == QLatin1String("bundle-link"))
                zip = ZipArchive(), zip.addLink("Vellumo.app", outside);
            else if (kind == QLatin1String("through-link"))
                zip.addLink("evil", outside), zip.addFile("evil/escape-link.txt", "x");
            archive = zip.bytes();
        }
        if (digest.isEmpty())
            digest = sha256Of(archive);

        QCOMPARE(errorOf([&] { AutoUpdater::verifyAndApplyZip(archive, digest); }), message);
        if (message == digestFailed)
            QVERIFY(folders.updateFolders().isEmpty()); // never written, never unpacked
        QCOMPARE(escapedFiles(folders.root.path()), QStringList());
        QVERIFY(QDir(QString::fromUtf8(outside)).isEmpty());
        for (const QString& update : folders.updateFolders())
            QVERIFY(!QFile::exists(folders.tmp + u'/' + update + QStringLiteral("/apply-update.sh")));
        QCOMPARE(folders.installedVersion(), QStringLiteral("1.0"));
        QVERIFY(!QFile::exists(folders.app + QStringLiteral(".bak")));
    }

    void installsOnceTheRunningProgramHasEnded() {
        UpdateFolders folders;
        const QByteArray archive = folders.zippedApplication(QStringLiteral("2.0"));
        AutoUpdater::verifyAndApplyZip(archive, sha256Of(archive).toUpper()); // either case
        QCOMPARE(folders.updateFolders().size(), 1);
        const QString update = folders.tmp + u'/' + folders.updateFolders().first();
        QCOMPARE(UpdateFolders::read(update + QStringLiteral("/update.zip")), archive);
        QCOMPARE(UpdateFolders::read(update + QStringLiteral("/apply-update.sh")), installerScript());
        QCOMPARE(QFile::permissions(update + QStringLiteral("/apply-update.sh")) & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                     QFile::ExeUser);

        // The script waits for the running program before it touches anything.
        QTest::qWait(700);
        QCOMPARE(folders.installedVersion(), QStringLiteral("1.0"));
        QVERIFY(QFile::exists(update + QStringLiteral("/extracted/Vellumo.app")));

        folders.standIn.kill();
        folders.standIn.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders.app + QStringLiteral("/relaunched")), 10000);
        QCOMPARE(folders.installedVersion(), QStringLiteral("2.0"));
        QVERIFY(!QFile::exists(folders.app + QStringLiteral(".bak")));
        QVERIFY(!QFile::exists(update + QStringLiteral("/extracted/Vellumo.app")));
    }

    void failedMovePutsTheOldFolderBack() {
        UpdateFolders folders;
        const QString script = folders.root.filePath(QStringLiteral("apply-update.sh"));
        UpdateFolders::write(script, installerScript());
        const qint64 ended = folders.standIn.processId();
        folders.standIn.kill();
        folders.standIn.waitForFinished();
        QProcess installer;
        installer.start(QStringLiteral("/bin/sh"), {script, QString::number(ended),
                                                     folders.root.filePath(QStringLiteral("missing.app")), folders.app});
        QVERIFY(installer.waitForFinished(10000));
        QCOMPARE(installer.exitCode(), 1);
        QCOMPARE(folders.installedVersion(), QStringLiteral("1.0"));
        QVERIFY(!QFile::exists(folders.app + QStringLiteral(".bak")));
        QTest::qWait(300);
        QVERIFY(!QFile::exists(folders.app + QStringLiteral("/relaunched")));
    }
};

QTEST_GUILESS_MAIN(InstallationTest)
#include "tst_installation.moc"
