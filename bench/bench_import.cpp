// 100 photos of 24 megapixels chosen at once in a real window: the import's wall time against
// the sum of the same reads on one core, the peak resident memory of the import, and the
// longest time the GUI thread was kept from its event loop, seen by a 5 ms timer that records
// how late it fires. Run: bench_import [count] (offscreen; it prints its figures).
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

namespace {

// Times each event handed out by the GUI thread's loop (not those sent from inside another),
// so the longest block can be named: its receiver and event type.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Block {
        qint64 ms = -1;
        QString what;
    };
    bool recording = false;
    QList<Block> longest; // the three longest, longest first

    bool notify(QObject* receiver, QEvent* event) override {
        if (!recording || m_depth > 0)
            return QApplication::notify(receiver, event);
        const int type = event->type();
        const QString what = QString::fromLatin1(receiver->metaObject()->className()) + u' ' +
                             receiver->objectName() + QStringLiteral(" event ") + QString::number(type);
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        note({clock.elapsed(), what});
        return handled;
    }

private:
    void note(const Block& block) {
        longest.append(block);
        std::sort(longest.begin(), longest.end(), [](const Block& a, const Block& b) { return a.ms > b.ms; });
        if (longest.size() > 3)
            longest.removeLast();
    }

    int m_depth = 0;
};

} // namespace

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

    qint64 worstLateness = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        worstLateness = std::max(worstLateness, sinceTick.elapsed() - 5);
        sinceTick.start();
    });
    resetPeak();
    const qint64 before = statusKilobytes("VmRSS:");
    clock.start();
    sinceTick.start();
    ticker.start(5);
    application.recording = true;
    WorkImports::of(*work)->addFiles();
    while (work->busy)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double wall = clock.elapsed() / 1000.0;
    ticker.stop();
    application.recording = false;
    std::printf("imported %lld photos on %d threads\n", qint64(work->photos.size()),
                QThread::idealThreadCount());
    std::printf("wall time %.2f s; the same reads on one core %.2f s; ratio %.2f\n", wall, serial,
                wall / serial);
    std::printf("peak RSS %.0f MB (%.0f MB before the import)\n", statusKilobytes("VmHWM:") / 1024.0,
                before / 1024.0);
    std::printf("longest GUI-thread block %lld ms\n", worstLateness);
    for (const auto& block : std::as_const(application.longest))
        std::printf("  longest events: %lld ms, %s\n", block.ms, qPrintable(block.what));
    return 0;
}
