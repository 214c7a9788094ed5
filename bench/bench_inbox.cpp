// The idle inbox: the cost of one scan of a "Jobs" folder that holds many files that are not
// jobs, as the 0.8 s timer makes it on the GUI thread, and the share of one core that makes.
// Run: bench_inbox [files] (offscreen; it prints its figures).
#include "app/workspace.h"
#include "core/supportfolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100'000;
    QTemporaryDir support;
    qputenv("VELLUMO_TEST_STORAGE", support.path().toUtf8());
    const QString jobs = supportFolder() + QStringLiteral("/Jobs");
    QDir().mkpath(jobs);
    for (int i = 0; i < count; ++i) {
        QFile file(jobs + QStringLiteral("/photo-%1.jpg").arg(i));
        file.open(QIODevice::WriteOnly);
    }

    Workspace workspace;
    workspace.launched = true;
    constexpr int scans = 20;
    QList<double> times;
    const double cpuBefore = cpuSeconds();
    for (int i = 0; i < scans; ++i) {
        QElapsedTimer clock;
        clock.start();
        workspace.scanInbox();
        times.append(clock.nsecsElapsed() / 1e6);
    }
    const double cpu = (cpuSeconds() - cpuBefore) / scans;
    std::sort(times.begin(), times.end());
    std::printf("%d files that are not jobs: one scan median %.2f ms, worst %.2f ms; %.2f ms of CPU, "
                "%.1f %% of a core at one scan every 0.8 s\n",
                count, times[scans / 2], times.last(), cpu * 1000, cpu / 0.8 * 100);
    return 0;
}
