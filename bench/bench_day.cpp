// A counter's day in one process: cycles of choosing camera photos into a new work in its real
// window, printing them to a PDF on a grid of 1, 2, 4 or 9 a sheet and closing the work, with
// the resident memory after each cycle. The memory a cycle used should come back, not pile up in the
// allocator's pools. Run: bench_day [cycles] [photos] [per sheet] (offscreen; it prints its
// figures); with a number a sheet, every cycle prints at that layout.
#include "app/workspace.h"
#include "core/imagereading.h"
#include "editor/printing.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "platform/dialogs.h"
#include "platform/filepanel.h"
#include "platform/memory.h"
#include "platform/printdialog.h"
#include "guiblocks.h"
#include "procstatus.h"
#include "scene.h"
#include "store/workfiles.h"
#include "window/documentwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>

namespace {

double megabytes(const char* key) {
    return statusKilobytes(key) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    prepareMemory(); // as the program starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    prepareImageReading();
    const int cycles = argc > 1 ? std::max(1, atoi(argv[1])) : 8;
    const int count = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    const int layout = argc > 3 ? std::clamp(atoi(argv[3]), 1, 36) : 0;
    QTemporaryDir support, dir;
    qputenv("VELLUMO_TEST_STORAGE", support.path().toUtf8());

    const QStringList files = sceneFiles(dir.path(), count);
    const QString pdf = dir.filePath(QStringLiteral("day.pdf"));
    dialogs::setHandler([](const dialogs::Alert&) { return 0; });
    dialogs::setOpenHandler(
        [&files](const dialogs::OpenPanel&) { return std::optional<QStringList>(files); });
    dialogs::setPrintHandler([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });

    Workspace workspace;
    settle(700);
    std::printf("%d cycles of %d photos of 6000 x 4000 (%.1f MB each): import, PDF, close\n", cycles, count,
                QFileInfo(files.first()).size() / 1e6);
    std::printf("start: RSS %.0f MB\n", megabytes("VmRSS:"));
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        QElapsedTimer clock;
        clock.start();
        Work* work = workspace.newDocument();
        WorkImports::of(*work)->addFiles();
        waitWhileBusy(*work);
        const qint64 photos = work->photos.size();
        const qint64 perSheet = layout ? layout : std::array{1, 2, 4, 9}[(cycle - 1) % 4];
        work->chooseGridCount(perSheet);
        QFile::remove(pdf);
        printPhotos(*work, workspace.windowOf(*work));
        waitWhileBusy(*work);
        const bool printed = QFileInfo(pdf).size() > 0;
        WorkFiles::of(*work)->setCloseApproved(true);
        workspace.windowOf(*work)->close();
        settle(1500);
        std::printf("cycle %d: %lld photos, %lld a sheet, %s, %.1f s; RSS %.0f MB (peak so far %.0f MB)\n",
                    cycle, photos, perSheet, printed ? "PDF written" : "NO PDF", clock.elapsed() / 1000.0,
                    megabytes("VmRSS:"), megabytes("VmHWM:"));
        std::fflush(stdout);
    }
    return 0;
}
