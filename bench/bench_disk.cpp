// The window while the disk is busy: the longest time the GUI thread is kept from its event
// loop while photos are chosen in the real file panel with keys and imported, printed to a PDF,
// saved to a file and opened again through the real project panels, in a real window. Run: bench_disk [count] [--write] [--busy N]
// (offscreen; it prints its figures).
//   --write   another program writes 2 GB to the same file system, over and over, meanwhile
//   --busy N  N busy loops load the processor meanwhile
#include "guiblocks.h"
#include "panelkeys.h"
#include "shells.h"
#include "scene.h"

#include "app/workspace.h"
#include "core/imagereading.h"
#include "editor/printing.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "platform/dialogs.h"
#include "platform/filepanel.h"
#include "platform/printdialog.h"
#include "store/workfiles.h"
#include "window/documentwindow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <signal.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    prepareImageReading();
    const QStringList arguments = QCoreApplication::arguments();
    int count = 100, busy = 0;
    bool write = false;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--write"))
            write = true;
        else if (arguments[i] == QLatin1String("--busy") && i + 1 < arguments.size())
            busy = arguments[++i].toInt();
        else
            count = std::max(1, arguments[i].toInt());
    }
    QTemporaryDir support, dir;
    qputenv("VELLUMO_TEST_STORAGE", support.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());

    QDir().mkpath(dir.filePath(QStringLiteral("photos")));
    const QStringList files = sceneFiles(QDir(dir.filePath(QStringLiteral("photos"))), count);
    const QString first = files.first();
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));

    dialogs::setHandler([](const dialogs::Alert& alert) {
        if (auto* field = qobject_cast<QLineEdit*>(alert.accessory))
            field->setText(QStringLiteral("Ölçüm"));
        return 0;
    });
    dialogs::setPrintHandler([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    Workspace workspace;
    // A first small import, print and save in another window: first paints and font look-ups
    // are not part of what is measured.
    Work* warmUp = workspace.newDocument();
    answerPanel(0, first, [] {});
    WorkImports::of(*warmUp)->addFiles();
    waitWhileBusy(*warmUp);
    printPhotos(*warmUp, workspace.windowOf(*warmUp));
    answerPanel(0, dir.filePath(QStringLiteral("Deneme.vellumo")), [] {});
    WorkFiles::of(*warmUp)->saveProject(true, [](bool) {});
    waitWhileBusy(*warmUp);
    QFile::remove(pdf);
    Work* work = workspace.newDocument();
    settle(700);

    std::vector<std::unique_ptr<QProcess>> load;
    if (write) {
        const QString target = dir.filePath(QStringLiteral("load.bin"));
        load.push_back(started(QStringLiteral("while :; do dd if=/dev/zero of='%1' bs=1M count=2048 "
                                              "conv=fdatasync status=none; done")
                                   .arg(target)));
    }
    for (int i = 0; i < busy; ++i)
        load.push_back(started(QStringLiteral("while :; do :; done")));
    if (!load.empty())
        settle(3000);
    std::printf("%d photos of 6000 x 4000, %.1f MB each; %s, %d busy loops; load average %.1f\n", count,
                QFileInfo(first).size() / 1e6, write ? "2 GB written over and over meanwhile" : "no writer",
                busy, loadAverage());

    LatenessTicker ticker;
    QElapsedTimer clock;
    const auto measure = [&](const char* name, const std::function<void()>& action) {
        application.record(true);
        ticker.start();
        clock.start();
        action();
        const qint64 wall = clock.elapsed();
        settle(300); // a block at the very end shows at the next tick
        ticker.stop();
        application.record(false);
        std::printf("%s: wall %.2f s, longest GUI-thread block %lld ms (load average %.1f)\n", name,
                    wall / 1000.0, ticker.worst, loadAverage());
        application.print();
    };
    // The panel opens in the photos' folder, remembered from the warm-up; from Return on, what
    // the window waits for is measured apart from the panel's opening.
    qint64 pressed = 0, opening = 0;
    const auto answered = [&](const QString& typed, int rows, const std::function<void()>& action) {
        answerPanel(rows, typed, [&] {
            pressed = clock.elapsed();
            ticker.tick();
            opening = ticker.worst;
            ticker.worst = 0;
            application.record(true);
        });
        action();
        const qint64 done = clock.elapsed();
        return [&pressed, &opening, done] {
            std::printf("  the panel was open %lld ms (longest GUI-thread block %lld ms); the block and events "
                        "above are from its Return on, %.2f s\n",
                        pressed, opening, (done - pressed) / 1000.0);
        };
    };
    std::function<void()> report;
    measure("choosing and import", [&] {
        report = answered(QString(), count, [&] {
            WorkImports::of(*work)->addFiles();
            waitWhileBusy(*work);
        });
    });
    report();
    // Four photos to an A4 sheet, as a counter prints camera photos.
    PageSettings settings = work->currentSettings();
    settings.paper = QStringLiteral("A4");
    settings.count = 4;
    settings.automaticLayout = false;
    work->applySettings(settings);
    work->announceSettings();
    settle(300);
    measure("print", [&] { printPhotos(*work, workspace.windowOf(*work)); });
    const QString bundle = dir.filePath(QStringLiteral("Ölçüm.vellumo"));
    measure("saving to a file", [&] {
        report = answered(bundle, 0, [&] {
            WorkFiles::of(*work)->saveProject(true, [](bool) {});
            waitWhileBusy(*work);
        });
    });
    report();
    // A copy, as the work still has its own bundle open.
    const QString copy = dir.filePath(QStringLiteral("Kopya.vellumo"));
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), bundle, copy});
    Work* opened = workspace.newDocument();
    settle(300);
    measure("opening the project", [&] {
        report = answered(copy, 0, [&] {
            workspace.chooseProject();
            waitWhileBusy(*opened);
        });
    });
    report();
    std::printf("photos %lld, PDF %.1f MB, opened %lld photos, status: %s\n", qint64(work->photos.size()),
                QFileInfo(pdf).size() / 1e6, qint64(opened->photos.size()), qPrintable(work->status()));
    for (auto& process : load)
        end(*process);
    QThreadPool::globalInstance()->waitForDone(); // the settings' writer, before its folder goes
    return 0;
}
