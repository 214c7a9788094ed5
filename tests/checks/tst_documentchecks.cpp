#include "documentchecknames.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

namespace {

QJsonObject readReport(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(in.readAll()).object();
}

void writePhotos(const QString& folder, int count) {
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QImage image(160 + 20 * i, 120, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(50 * i, 180, 210));
        image.save(folder + QStringLiteral("/%1.png").arg(i), "PNG");
    }
}

} // namespace

// The real program runs the document checks offscreen, on its own support folder.
class DocumentCheckRunTest : public QObject {
    Q_OBJECT

private slots:
    void commandLineWritesTheReport_data() {
        QTest::addColumn<bool>("blockLibrary");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("passes") << false << QJsonObject{{QStringLiteral("checks"), documentCheckNames()}};
        // A plain file where the library folder belongs: the save into it cannot start.
        QTest::newRow("library cannot be made")
            << true << QJsonObject{{QStringLiteral("error"), QString::fromLocal8Bit(strerror(ENOTDIR))}};
    }
    void commandLineWritesTheReport() {
#ifndef LAYVO_PROGRAM
        QSKIP("the application is not part of this build");
#else
        QFETCH(bool, blockLibrary);
        QFETCH(QJsonObject, expected);
        QTemporaryDir home;
        const QString support = home.filePath(QStringLiteral("support"));
        const QString photos = home.filePath(QStringLiteral("fotoğraflar"));
        const QString out = home.filePath(QStringLiteral("çıktı"));
        writePhotos(photos, 3);
        QVERIFY(QDir().mkpath(support));
        if (blockLibrary) {
            QFile blocker(support + QStringLiteral("/Projects"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLUMO_TEST_STORAGE"), support);
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("VELLUMO_LANG"), QStringLiteral("tr"));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.remove(QString::fromLatin1(name));
        // No session bus: the run must not reach an instance that is already running.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QProcess layvo;
        layvo.setProcessEnvironment(environment);
        layvo.setStandardOutputFile(QProcess::nullDevice());
        layvo.setStandardErrorFile(QProcess::nullDevice());
        layvo.start(QStringLiteral(LAYVO_PROGRAM),
                    {QStringLiteral("--test-photos"), photos, QStringLiteral("--document-check"), out});
        QVERIFY(layvo.waitForStarted());

        const QString file = out + QStringLiteral("/document-check.json");
        QVERIFY(QTest::qWaitFor([&file] { return !readReport(file).isEmpty(); }, 40000));
        QCOMPARE(readReport(file), expected);
        QCOMPARE(QFile::exists(out + QStringLiteral("/layout-check.json")), true);
        if (!blockLibrary)
            QVERIFY(
                QFileInfo(support + QStringLiteral("/Projects/Tam çalışma.vellumo/project.json")).isFile());
        // The checks never quit the application, on either outcome: it is still running, and the
        // test ends it.
        QTest::qWait(300);
        QCOMPARE(layvo.state(), QProcess::Running);
        layvo.kill();
        QVERIFY(layvo.waitForFinished(10000));
#endif
    }
};

QTEST_MAIN(DocumentCheckRunTest)
#include "tst_documentchecks.moc"
