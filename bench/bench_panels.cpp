// The file panels after use, while the folders they showed change: photos chosen in the real photo
// panel, a work saved to a file and a project opened through the real project panels, each panel
// answered with keys in a folder of its own; then another program creates and removes files there.
// It gives the longest time the GUI thread is kept from its event loop while 3,000 files come and
// go in each folder and while the photos' folder is removed with them, and the program's processor
// time, all threads, while it is idle with one file created and removed there 20 times a second.
// Run: bench_panels [files] [seconds] [--busy N] (offscreen; it prints its figures).
//   files      the files created and removed in each folder (3000)
//   seconds    how long the idle program is timed, with and without the changes (20)
//   --busy N   N busy loops load the processor meanwhile
#include "guiblocks.h"
#include "panelkeys.h"
#include "scene.h"
#include "shells.h"

#include "app/workspace.h"
#include "core/imagereading.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "platform/dialogs.h"
#include "store/workfiles.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

// The event loop waiting for events for a while, as an idle program's does.
void idleFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the script to its end while the event loop turns.
void runTurning(const QString& script) {
    const std::unique_ptr<QProcess> process = started(script);
    QEventLoop loop;
    QObject::connect(process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    if (process->state() != QProcess::NotRunning)
        loop.exec();
}

// This process's processor time, every thread's, in seconds.
double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    prepareImageReading();
    const QStringList arguments = QCoreApplication::arguments();
    int files = 3000, seconds = 20, busy = 0;
    QList<int> numbers;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--busy") && i + 1 < arguments.size())
            busy = arguments[++i].toInt();
        else
            numbers.append(arguments[i].toInt());
    }
    if (numbers.size() > 0)
        files = std::max(1, numbers[0]);
    if (numbers.size() > 1)
        seconds = std::max(1, numbers[1]);
    QTemporaryDir support, dir;
    qputenv("VELLUMO_TEST_STORAGE", support.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString photos = dir.filePath(QStringLiteral("photos"));
    const QString saved = dir.filePath(QStringLiteral("saved"));
    const QString opened = dir.filePath(QStringLiteral("opened"));
    // A folder in each, so that each panel's list shows something once it is there.
    for (const QString& folder : {photos, saved, opened})
        QDir().mkpath(folder + QStringLiteral("/Eski"));
    const QStringList chosen = sceneFiles(QDir(photos), 2);

    dialogs::setHandler([](const dialogs::Alert& alert) {
        if (auto* field = qobject_cast<QLineEdit*>(alert.accessory))
            field->setText(QStringLiteral("Ölçüm"));
        return 0;
    });
    Workspace workspace;
    Work* work = workspace.newDocument();
    // Each panel used once, and left in a folder of its own.
    const std::function<void()> nothing = [] {};
    answerPanel(1, QFileInfo(chosen.first()).fileName(), nothing, photos);
    WorkImports::of(*work)->addFiles();
    waitWhileBusy(*work);
    answerPanel(1, QStringLiteral("Ölçüm.vellumo"), nothing, saved);
    WorkFiles::of(*work)->saveProject(true, [](bool) {});
    waitWhileBusy(*work);
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), saved + QStringLiteral("/Ölçüm.vellumo"),
                                             opened + QStringLiteral("/Kopya.vellumo")});
    Work* copy = workspace.newDocument();
    settle(300);
    answerPanel(1, QStringLiteral("Kopya.vellumo"), nothing, opened);
    workspace.chooseProject();
    waitWhileBusy(*copy);
    settle(1000);
    std::printf("photos %lld, saved %s, opened %lld photos\n", qint64(work->photos.size()),
                QFile::exists(saved + QStringLiteral("/Ölçüm.vellumo")) ? "yes" : "no",
                qint64(copy->photos.size()));

    std::vector<std::unique_ptr<QProcess>> load;
    for (int i = 0; i < busy; ++i)
        load.push_back(started(QStringLiteral("while :; do :; done")));
    if (!load.empty())
        settle(3000);
    std::printf("%d files in each folder; %d busy loops; load average %.1f\n", files, busy, loadAverage());

    LatenessTicker ticker;
    const auto measure = [&](const QString& name, const std::function<void()>& action) {
        application.record(true);
        ticker.start();
        QElapsedTimer clock;
        clock.start();
        action();
        const qint64 wall = clock.elapsed();
        idleFor(1000); // what the change brings in after it
        ticker.stop();
        application.record(false);
        std::printf("%s: %.2f s, longest GUI-thread block %lld ms (load average %.1f)\n", qPrintable(name),
                    wall / 1000.0, ticker.worst, loadAverage());
        application.print();
    };
    const QString create =
        QStringLiteral("cd '%1' && i=0; while [ $i -lt %2 ]; do : > f$i.jpg; i=$((i+1)); done");
    for (const auto& [name, folder] : {std::pair{QStringLiteral("photos' folder"), photos},
                                       std::pair{QStringLiteral("saving's folder"), saved},
                                       std::pair{QStringLiteral("opening's folder"), opened}}) {
        measure(QStringLiteral("%1 files created and removed in the %2").arg(files).arg(name),
                [&] { runTurning(create.arg(folder).arg(files) + QStringLiteral(" && rm -f f*.jpg")); });
    }

    const auto idle = [&](const QString& name, const QString& script) {
        std::unique_ptr<QProcess> changing = script.isEmpty() ? nullptr : started(script);
        idleFor(1000);
        const double before = processorSeconds();
        idleFor(seconds * 1000);
        const double used = processorSeconds() - before;
        if (changing)
            end(*changing);
        std::printf("idle %s: %.2f s of processor time a minute (load average %.1f)\n", qPrintable(name),
                    used * 60.0 / seconds, loadAverage());
    };
    idle(QStringLiteral("alone"), QString());
    idle(QStringLiteral("with a file created and removed 20 times a second in the photos' folder"),
         QStringLiteral("cd '%1' && while :; do : > tick.jpg; rm -f tick.jpg; sleep 0.05; done").arg(photos));

    runTurning(create.arg(photos).arg(files));
    idleFor(2000);
    measure(QStringLiteral("the photos' folder removed with %1 files").arg(files),
            [&] { runTurning(QStringLiteral("rm -rf '%1'").arg(photos)); });

    for (auto& process : load)
        end(*process);
    QThreadPool::globalInstance()->waitForDone(); // the settings' writer, before its folder goes
    return 0;
}
