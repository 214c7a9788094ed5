// The program's own folder holds files that others may put there: the real program starts with
// whatever is found in place of them, never waiting on a pipe or reading a device for ever.
#include "processes.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr int startMs = 20000;

} // namespace

class AppFolderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<QProcess> layvo;

    QString folder() const { return root->filePath(QStringLiteral("Vellumo.app")); }
    QString info() const { return folder() + QStringLiteral("/share/info.json"); }
    QString storage() const { return root->filePath(QStringLiteral("support")); }

    // The first work of a start is there once its session folder is.
    bool workOpened() const {
        return !QDir(storage() + QStringLiteral("/Sessions"))
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty();
    }

private slots:
    void init() {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(folder() + QStringLiteral("/bin")) &&
                QDir().mkpath(folder() + QStringLiteral("/share")));
        QVERIFY(QFile::copy(QStringLiteral(LAYVO_BINARY), folder() + QStringLiteral("/bin/Layvo")));
    }
    void cleanup() {
        if (layvo && layvo->state() != QProcess::NotRunning) {
            layvo->kill();
            layvo->waitForFinished(startMs);
        }
        layvo.reset();
        root.reset();
    }

    void startsWhateverIsInPlace_data() {
        QTest::addColumn<QString>("info");  // what lies at share/info.json
        QTest::addColumn<QString>("roots"); // and at the file it names for "updateCaCertificates"
        QTest::newRow("info.json a pipe") << QStringLiteral("pipe") << QString();
        QTest::newRow("authorities a pipe") << QStringLiteral("file") << QStringLiteral("pipe");
        QTest::newRow("authorities an endless device")
            << QStringLiteral("file") << QStringLiteral("/dev/zero");
    }
    void startsWhateverIsInPlace() {
        QFETCH(QString, info);
        QFETCH(QString, roots);
        const QString pipe = root->filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        if (info == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(this->info()).constData(), 0600), 0);
        } else {
            QFile file(this->info());
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QString named = roots == QLatin1String("pipe") ? pipe : roots;
            file.write(QJsonDocument(QJsonObject{{QStringLiteral("updateCaCertificates"), named}}).toJson());
        }

        layvo = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLUMO_TEST_STORAGE"), storage());
        environment.insert(QStringLiteral("HOME"), root->path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        layvo->setProcessEnvironment(environment);
        layvo->setStandardOutputFile(QProcess::nullDevice());
        layvo->setStandardErrorFile(QProcess::nullDevice());
        // A program that reads a device without end fails soon, not after the machine's memory.
        layvo->setChildProcessModifier([] {
            const rlimit memory{rlim_t(4) << 30, rlim_t(4) << 30};
            ::setrlimit(RLIMIT_AS, &memory);
        });
        layvo->start(folder() + QStringLiteral("/bin/Layvo"), {});
        QVERIFY(layvo->waitForStarted(startMs));
        QTRY_VERIFY_WITH_TIMEOUT(workOpened() || layvo->state() == QProcess::NotRunning, startMs);
        QVERIFY(workOpened());
        QVERIFY2(stillRunning(*layvo), "the program ended");
    }
};

QTEST_GUILESS_MAIN(AppFolderTest)
#include "tst_appfolder.moc"
