// The window keeps turning while the disk syncs what the user asked for, and what it reports
// comes only after the sync.
#include "heldlock.h"
#include "import/importfixture.h"
#include "syncgate.h"
#include "worksfixture.h"

#include "editor/printing.h"
#include "platform/printdialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <mutex>

namespace {

// What the work showed at one moment.
struct Seen {
    bool busy = false;
    QString status;
    bool reported = false; // the action's own answer had come
};

} // namespace

class HeldSyncsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WorksFixture> fixture;
    QTemporaryDir files; // the user's own photos and PDFs

    // A work of two photos whose record is already on the disk.
    Work* workWithPhotos() {
        Work* work = fixture->workspace->newDocument();
        addPhotos(*work, 2);
        filesOf(*work).flushRecovery();
        return work;
    }

    QStringList writtenPhotos(const QString& folder, int count) {
        QDir().mkpath(files.filePath(folder));
        QStringList written;
        for (int i = 0; i < count; ++i) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 60, 200, 200));
            written.append(files.filePath(QStringLiteral("%1/foto%2.png").arg(folder).arg(i)));
            image.save(written.last(), "PNG");
        }
        return written;
    }

private slots:
    void init() { fixture = std::make_unique<WorksFixture>(); }
    void cleanup() { fixture.reset(); }

    void aSaveIsReportedAfterItsRecordReachesTheDisk() {
        Work* work = workWithPhotos();
        std::optional<bool> saved;
        QList<Seen> seen;
        SyncGate gate(QStringLiteral("/recovery.json"), [&] {
            seen.append({work->busy, work->status(), saved.has_value()});
        });
        fixture->typed = QStringLiteral("Albüm");
        filesOf(*work).saveProject(false, [&saved](bool done) { saved = done; });
        QVERIFY(waitIdle(*work));
        QVERIFY(!gate.deadlocked());
        QVERIFY(!seen.isEmpty());
        // Busy, and nothing reported, while the record naming the project is synced.
        QVERIFY(seen.last().busy);
        QVERIFY(!seen.last().reported);
        QCOMPARE(saved, true);
        QVERIFY(work->status() != seen.last().status);
        QCOMPARE(ProjectStore::readRecovery(work->sessionDirectory()).projectPath, work->projectPath);
    }

    void anImportIsReportedAfterItsRecordReachesTheDisk() {
        Work* work = fixture->workspace->newDocument();
        const QStringList chosen = writtenPhotos(QStringLiteral("secim"), 3);
        Seams::Answers answers;
        answers.open = [&chosen](const dialogs::OpenPanel&) { return std::optional<QStringList>(chosen); };
        Seams panel(answers);
        QList<Seen> seen;
        SyncGate gate(QStringLiteral("/recovery.json"), [&] { seen.append({work->busy, work->status()}); });
        buttonTitled(*fixture->window(*work), QStringLiteral("＋ Fotoğraf seç"))->click();
        QVERIFY(waitIdle(*work));
        QVERIFY(!gate.deadlocked());
        QCOMPARE(work->photos.size(), 3);
        QVERIFY(!seen.isEmpty());
        QVERIFY(seen.last().busy); // no edit slips in before the record holds the photos
        QVERIFY(seen.last().status != QStringLiteral("3 fotoğraf hazır."));
        QCOMPARE(work->status(), QStringLiteral("3 fotoğraf hazır."));
        QCOMPARE(ProjectStore::readRecovery(work->sessionDirectory()).project.photos.size(), 3);
    }

    void aPdfIsReportedAfterItReachesTheDisk_data() {
        QTest::addColumn<DiskStep>("held");
        QTest::newRow("its data written") << DiskStep::Write;
        QTest::newRow("synced") << DiskStep::Sync;
    }
    void aPdfIsReportedAfterItReachesTheDisk() {
        QFETCH(DiskStep, held);
        Work* work = workWithPhotos();
        const QString name = QStringLiteral("baski-%1.pdf").arg(int(held));
        const QString pdf = files.filePath(name);
        Seams::Answers answers;
        answers.alert = [](const dialogs::Alert&) { return 0; }; // "Devam et" for the small photos
        answers.print = [&pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        Seams dialog(answers);
        bool returned = false;
        bool inPlace = true;
        bool panelShown = false;
        QString status;
        SyncGate gate(
            name,
            [&] {
                inPlace = QFile::exists(pdf) || returned;
                auto* panel = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
                panelShown = panel && panel->isVisible();
                status = work->status();
            },
            held);
        printPhotos(*work, fixture->window(*work));
        returned = true;
        QVERIFY(!gate.deadlocked());
        QVERIFY(gate.held() > 0);
        // The progress panel stays up, and nothing is in place or reported, while the PDF syncs.
        QVERIFY(!inPlace);
        QVERIFY(panelShown);
        QVERIFY(work->status() != status);
        QVERIFY(QFile::exists(pdf));
    }

    // An opened bundle's copies and their folder reach the disk before the record that names
    // them; no sync of the open, nor of the save before it, runs on the window's thread.
    void openedCopiesAreSyncedBeforeTheirRecord() {
        Work* saved = workWithPhotos();
        fixture->typed = QStringLiteral("Kopyalar");
        QStringList steps; // "<path>" or "<path> on the window's thread"
        std::mutex lock;
        setDiskObserver([&](const QString& path, DiskStep step) {
            if (step != DiskStep::Sync)
                return;
            const bool window = QThread::currentThread() == qApp->thread();
            const std::lock_guard<std::mutex> guard(lock);
            steps.append(window ? path + QStringLiteral(" on the window's thread") : path);
        });
        const auto unobserved = qScopeGuard([] { setDiskObserver({}); });
        filesOf(*saved).saveProject(false, [](bool) {});
        QVERIFY(waitIdle(*saved));
        QVERIFY(saved->projectPath);

        Work* opened = fixture->workspace->newDocument();
        std::optional<bool> done;
        filesOf(*opened).loadProject(*saved->projectPath, [&done](bool ok) { done = ok; });
        QVERIFY(waitIdle(*opened));
        QCOMPARE(done, true);
        const std::lock_guard<std::mutex> guard(lock);
        for (const QString& step : std::as_const(steps))
            QVERIFY2(!step.endsWith(QStringLiteral("thread")), qPrintable(step));
        const qsizetype record = steps.lastIndexOf(opened->sessionDirectory() + QStringLiteral("/recovery.json"));
        QVERIFY2(record >= 0, qPrintable(steps.join(u'\n')));
        QStringList synced{opened->temporary()};
        for (const Photo& photo : std::as_const(opened->photos))
            synced.append(photo.file);
        for (const QString& path : synced) {
            const qsizetype at = steps.indexOf(path);
            QVERIFY2(at >= 0 && at < record, qPrintable(path + QStringLiteral("\n") + steps.join(u'\n')));
        }
    }

    // The settings file is synced as it is written: a writer held back by its lock does not hold
    // the window, and the folder reaches the file once the lock goes.
    void choosingPhotosDoesNotWaitForTheSettingsFile() {
        Work* work = fixture->workspace->newDocument();
        const QString settings = QSettings(QStringLiteral("Vellumo"), QStringLiteral("Layvo")).fileName();
        HeldLock lock(settings);
        const QStringList chosen = writtenPhotos(QStringLiteral("tatil"), 1);
        Seams::Answers answers;
        answers.open = [&chosen](const dialogs::OpenPanel&) { return std::optional<QStringList>(chosen); };
        Seams panel(answers);
        buttonTitled(*fixture->window(*work), QStringLiteral("＋ Fotoğraf seç"))->click();
        const QByteArray folder = files.filePath(QStringLiteral("tatil")).toUtf8();
        QVERIFY(!fileContents(settings).contains(folder));
        lock.release();
        QTRY_VERIFY(fileContents(settings).contains(folder));
        QVERIFY(waitIdle(*work));
        QCOMPARE(work->photos.size(), 1);
    }

    // Qt's own file dialog writes the settings file every Qt program shares, synced, when it is
    // destroyed. Photos chosen in the real panel with Return come in while that file's writer
    // would still be held back by its lock.
    void choosingInTheRealPanelDoesNotWaitForQtsSettingsFile() {
        Work* work = fixture->workspace->newDocument();
        HeldLock lock(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName());
        writtenPhotos(QStringLiteral("panel"), 2);
        QTimer::singleShot(0, this, [this] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(panel);
            panel->setDirectory(files.filePath(QStringLiteral("panel")));
            auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(QStringLiteral("\"foto0.png\" \"foto1.png\""));
            QTest::keyClick(name, Qt::Key_Return);
        });
        buttonTitled(*fixture->window(*work), QStringLiteral("＋ Fotoğraf seç"))->click();
        QVERIFY(waitIdle(*work));
        QCOMPARE(work->photos.size(), 2);
        QVERIFY(lock.held());
    }

    // The project panels too: a bundle opened, or a work saved to a file, through the real panel
    // with Return, while Qt's shared settings file is held.
    void theRealProjectPanelsDoNotWaitForQtsSettingsFile_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("opening a project") << false;
        QTest::newRow("saving to a file") << true;
    }
    void theRealProjectPanelsDoNotWaitForQtsSettingsFile() {
        QFETCH(bool, save);
        Work* saved = workWithPhotos();
        fixture->typed = QStringLiteral("Panel");
        filesOf(*saved).saveProject(false, [](bool) {});
        QVERIFY(waitIdle(*saved));
        QVERIFY(saved->projectPath);
        const QFileInfo bundle(*saved->projectPath);
        if (!save) { // the work moves on to another bundle, so the first one is opened anew
            fixture->chosen = {files.filePath(QStringLiteral("Sonra.vellumo"))};
            filesOf(*saved).saveProject(true, [](bool) {});
            QVERIFY(waitIdle(*saved));
            QCOMPARE(saved->projectPath, fixture->chosen.first());
        }
        const panels::Handler answered = panels::setHandler({});
        const auto restored = qScopeGuard([&answered] { panels::setHandler(answered); });
        HeldLock lock(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName());
        const QString folder = save ? files.path() : bundle.absolutePath();
        QTimer::singleShot(0, this, [&folder, &bundle] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(panel);
            panel->setDirectory(folder);
            auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(bundle.fileName());
            QTest::keyClick(name, Qt::Key_Return);
        });
        if (save) {
            std::optional<bool> done;
            filesOf(*saved).saveProject(true, [&done](bool ok) { done = ok; });
            QVERIFY(waitIdle(*saved));
            QCOMPARE(done, true);
            QCOMPARE(saved->projectPath, files.filePath(bundle.fileName()));
        } else {
            Work* opened = fixture->workspace->newDocument();
            fixture->workspace->chooseProject();
            QVERIFY(waitIdle(*opened));
            QCOMPARE(opened->projectPath, bundle.absoluteFilePath());
        }
        QVERIFY(lock.held());
    }
};

QTEST_MAIN(HeldSyncsTest)
#include "tst_heldsyncs.moc"
