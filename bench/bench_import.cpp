// 100 photos of 24 megapixels chosen at once in a real window: the import's wall time against
// the sum of the same reads on one core, the peak resident memory of the import, and the
// longest time the GUI thread was kept from its event loop, seen by a 5 ms timer that records
// how late it fires. Run: bench_import [count] (offscreen; it prints its figures).
#include "guiblocks.h"
#include "procstatus.h"
#include "app/workspace.h"
#include "core/imagereading.h"
#include "core/photo.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "platform/dialogs.h"
#include "platform/filepanel.h"
#include "scene.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    prepareImageReading();
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    QTemporaryDir support, dir;
    qputenv("VELLUMO_TEST_STORAGE", support.path().toUtf8());

    const QStringList files = sceneFiles(dir.path(), count);
    std::printf("%d photos of 6000 x 4000, %.1f MB each\n", count, QFileInfo(files.first()).size() / 1e6);

    // The same reads one after another on this thread.
    QElapsedTimer clock;
    clock.start();
    for (const QString& file : std::as_const(files))
        Photo::read(file, QStringLiteral("x"));
    const double serial = clock.elapsed() / 1000.0;

    dialogs::setHandler([](const dialogs::Alert&) { return 0; });
    QStringList chosen;
    dialogs::setOpenHandler(
        [&chosen](const dialogs::OpenPanel&) { return std::optional<QStringList>(chosen); });
    Workspace workspace;
    const auto settle = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 700)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    // A first small import in another window: the first paint of each look of the controls (which
    // looks up fallback fonts once per process) is not part of the measured import.
    Work* warmUp = workspace.newDocument();
    chosen = files.mid(0, 1);
    WorkImports::of(*warmUp)->addFiles();
    while (warmUp->busy)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settle();
    Work* work = workspace.newDocument();
    settle();
    chosen = files;

    LatenessTicker ticker;
    resetPeak();
    const qint64 before = statusKilobytes("VmRSS:");
    clock.start();
    ticker.start();
    application.record(true);
    WorkImports::of(*work)->addFiles();
    while (work->busy)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double wall = clock.elapsed() / 1000.0;
    ticker.stop();
    application.record(false);
    std::printf("imported %lld photos on %d threads\n", qint64(work->photos.size()),
                QThread::idealThreadCount());
    std::printf("wall time %.2f s; the same reads on one core %.2f s; ratio %.2f\n", wall, serial,
                wall / serial);
    std::printf("peak RSS %.0f MB (%.0f MB before the import)\n", statusKilobytes("VmHWM:") / 1024.0,
                before / 1024.0);
    std::printf("longest GUI-thread block %lld ms\n", ticker.worst);
    application.print();
    return 0;
}
