// The idle inbox, as the 0.8 s timer scans it on the GUI thread.
// Run: bench_inbox [files] (offscreen; it prints its figures): the cost of one scan of a "Jobs"
// folder that holds many files that are not jobs, and the share of one core that makes.
// Run: bench_inbox waiting [seconds]: the CPU an idle minute costs with an empty inbox, with a
// large job that the work in front refused (its question asked again and left open) and with a
// large bad job that cannot be set aside, each measured over `seconds` of the real timer; the empty
// inbox also with six works open.
#include "guiblocks.h"

#include "app/workspace.h"
#include "core/printjob.h"
#include "core/supportfolder.h"
#include "editor/work.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A job of 20 photos, each with an inline preview of about 365 kB: 7.3 MB in all.
QByteArray largeJob(qint64 version) {
    PrintJob job{version, QStringLiteral("A4"), 2, {}};
    for (int i = 0; i < 20; ++i) {
        QByteArray noise(273'000, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        job.photos.append(
            {QStringLiteral("https://example.com/%1.jpg").arg(i), QString::number(i),
             QStringLiteral("original"),
             QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(noise.toBase64())});
    }
    return job.toJson();
}

void putJob(const QByteArray& bytes) {
    const QString jobs = supportFolder() + QStringLiteral("/Jobs");
    QDir().mkpath(jobs);
    QFile file(jobs + QStringLiteral("/11111111-1111-1111-1111-111111111111.json"));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// The process's CPU seconds over `seconds` of the event loop with the inbox timer running,
// scaled to a minute. A question asked meanwhile stays open, as a modal dialog, to the end.
double idleMinute(Workspace& workspace, int seconds) {
    const QDeadlineTimer end(seconds * 1000);
    const dialogs::Handler previous = dialogs::setHandler([&end](const dialogs::Alert& alert) {
        if (alert.message != QStringLiteral("Tarayıcıdan gelen görseller"))
            return 0;
        QDialog question;
        QTimer::singleShot(std::max<qint64>(0, end.remainingTime()), &question, &QDialog::reject);
        question.exec();
        return 2;
    });
    QTimer ticks;
    ticks.setInterval(800);
    QObject::connect(&ticks, &QTimer::timeout, &workspace, &Workspace::scanInbox);
    ticks.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    const double before = cpuSeconds();
    loop.exec();
    const double cpu = cpuSeconds() - before;
    dialogs::setHandler(previous);
    return cpu / seconds * 60;
}

// One case on a support folder of its own: `prepare` lays it out and makes the first scan.
void waitingCase(const char* name, int seconds, const std::function<void(Workspace&)>& prepare) {
    QTemporaryDir support;
    qputenv("VELLUMO_TEST_STORAGE", support.path().toUtf8());
    dialogs::setHandler([](const dialogs::Alert&) { return 0; }); // "Mevcut çalışmaya ekle", "Tamam"
    Workspace workspace;
    workspace.launched = true;
    prepare(workspace);
    settle(3000); // the windows finish showing: what is measured is the idle program
    std::printf("%s: %.3f s of CPU per idle minute\n", name, idleMinute(workspace, seconds));
    std::fflush(stdout);
}

int waiting(int seconds) {
    waitingCase("empty inbox", seconds, [](Workspace& workspace) { workspace.newDocument(); });
    waitingCase("empty inbox, 6 works open", seconds, [](Workspace& workspace) {
        for (int i = 0; i < 6; ++i)
            workspace.newDocument();
    });
    waitingCase("7.3 MB job refused by the work in front", seconds, [](Workspace& workspace) {
        Work* work = workspace.newDocument();
        Photo photo;
        photo.title = QStringLiteral("a.jpg");
        photo.width = 400;
        photo.height = 300;
        work->photos = QList<Photo>(85, photo);
        work->refresh();
        putJob(largeJob(1));
        workspace.scanInbox(); // added to the work, which refuses it
    });
    waitingCase("7.3 MB bad job that cannot be set aside", seconds, [](Workspace& workspace) {
        workspace.newDocument();
        QFile blocker(supportFolder() + QStringLiteral("/FailedJobs"));
        blocker.open(QIODevice::WriteOnly);
        putJob(largeJob(2));
        workspace.scanInbox(); // reported once
    });
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "waiting") == 0)
        return waiting(argc > 2 ? std::max(1, atoi(argv[2])) : 20);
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
