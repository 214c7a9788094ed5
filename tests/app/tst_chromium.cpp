// A real headless Chromium with the application's extension, registered by the registration
// code in the browser profile, pings the bridge and sends a job that lands in "Jobs".
#include "app/hostmanifest.h"
#include "core/printjob.h"

#include <QDir>
#include <QFile>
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

private slots:
    void extensionReachesTheBridge() {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (chromium.isEmpty() || python.isEmpty())
            QSKIP("needs chromium and python3");

        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("config"));
        const QString storage = dir.filePath(QStringLiteral("storage"));
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("VELLUMO_TEST_STORAGE", storage.toUtf8()); // the bridge inherits it through the browser

        // An application folder of the test's own, whose stand-in application only notes its start.
        const QString bin = dir.filePath(QStringLiteral("Vellumo.app/bin"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(dir.filePath(QStringLiteral("Vellumo.app/share"))));
        QVERIFY(QFile::copy(QStringLiteral(BRIDGE_BINARY), bin + QStringLiteral("/LayvoBridge")));
        QVERIFY(writeFile(bin + QStringLiteral("/Layvo"),
                          "#!/bin/sh\ntouch \"$VELLUMO_TEST_STORAGE/started\"\n"));
        QFile(bin + QStringLiteral("/Layvo"))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Vellumo.app/share/info.json")),
                          R"({"CFBundleShortVersionString":"9.8.7"})"));

        const QString id = readObject(appFolder + QStringLiteral("/share/info.json"))
                               .value(QStringLiteral("defaultExtensionId"))
                               .toString();
        hostmanifest::save(id, hostmanifest::paths(), bin + QStringLiteral("/LayvoBridge"));

        const PrintJob job{1,
                           QStringLiteral("A5"),
                           2,
                           {{QStringLiteral("https://example.com/a.jpg"), QStringLiteral("Kedi"),
                             QStringLiteral("original"), std::nullopt}}};
        QProcess probe;
        probe.start(python,
                    {QStringLiteral(PROBE_SCRIPT), chromium, config + QStringLiteral("/chromium"),
                     appFolder + QStringLiteral("/share/extension"), id, QString::fromUtf8(job.toJson())});
        QVERIFY(probe.waitForFinished(140000));
        const QByteArray output = probe.readAllStandardOutput();
        const QJsonObject report = QJsonDocument::fromJson(output).object();
        QVERIFY2(!report.contains("error"), output.constData());
        QCOMPARE(report.value("extensionLoaded"), QJsonValue(true));
        QCOMPARE(report.value("popup").toString(), QStringLiteral("Sürüm 9.8.7 · uygulama kurulu"));
        const QJsonObject ping = report.value("ping").toObject();
        QCOMPARE(ping.value("ok"), QJsonValue(true));
        QCOMPARE(ping.value("version"), QJsonValue("9.8.7"));
        QCOMPARE(report.value("job").toObject(), (QJsonObject{{"ok", true}, {"count", 1}, {"queued", true}}));

        const QStringList jobs = QDir(storage + QStringLiteral("/Jobs")).entryList(QDir::Files);
        QCOMPARE(jobs.size(), 1);
        QFile file(storage + QStringLiteral("/Jobs/") + jobs.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(PrintJob::fromJson(file.readAll()), job);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(storage + QStringLiteral("/started")), 10000);
    }
};

QTEST_GUILESS_MAIN(TestChromium)
#include "tst_chromium.moc"
