// PDF output of many camera-sized photos, and the screen repaint of a full page. A driver for
// bench/pdf_export.sh, which measures peak memory around it:
//   bench_pdf photos <folder> <n>           writes n 24-megapixel JPEGs once (existing ones stay)
//   bench_pdf export <folder> <n> <file>    imports n of them and saves a PDF at 4 per page on A4
//   bench_pdf repaint <folder> [runs]       median repaint of a 36-photo page on screen
//   bench_pdf live <folder> <n> <file> [ms] the same PDF through the print action with its
//                                           progress panel: the longest time the GUI thread
//                                           was kept from its event loop, seen by a 5 ms timer
//                                           that records how late it fires; with [ms], "Vazgeç"
//                                           is pressed that long after the panel shows and the
//                                           time until the run returns is printed
#include "guiblocks.h"

#include "core/imagereading.h"
#include "core/photo.h"
#include "editor/pagecanvas.h"
#include "editor/printing.h"
#include "editor/work.h"
#include "platform/dialogs.h"
#include "platform/memory.h"
#include "platform/printdialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTimer>
#include <utility>
#include <QtConcurrent>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

QString photoFile(const QString& folder, int index) {
    return folder + QStringLiteral("/photo-%1.jpg").arg(index, 3, 10, QLatin1Char('0'));
}

// Sky-like gradients, lit shapes of many sizes and fine grain: content that compresses like a
// camera file, neither flat colour nor pure noise. Every third photo is portrait.
QImage scene(int index) {
    const QSize size = index % 3 == 2 ? QSize(4000, 6000) : QSize(6000, 4000);
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(quint32(1000 + index));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width() * 0.3, size.height());
    sky.setColorAt(0, QColor::fromHsv(random.bounded(360), 120, 220));
    sky.setColorAt(1, QColor::fromHsv(random.bounded(360), 90, 120));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 300; ++i) {
        const int w = 30 + random.bounded(1400), h = 30 + random.bounded(1400);
        const QRectF box(random.bounded(size.width()) - w / 2, random.bounded(size.height()) - h / 2, w, h);
        QRadialGradient light(box.center(), std::max(w, h) / 1.5);
        const QColor colour =
            QColor::fromHsv(random.bounded(360), 60 + random.bounded(190), 50 + random.bounded(200));
        light.setColorAt(0, colour.lighter(140));
        light.setColorAt(1, colour.darker(160));
        painter.setBrush(light);
        painter.setPen(QPen(colour.darker(200), 1 + random.bounded(5)));
        if (i % 3 == 0)
            painter.drawEllipse(box);
        else if (i % 3 == 1)
            painter.drawRoundedRect(box, 20, 20);
        else
            painter.drawPolygon(
                QPolygonF{box.topLeft(), box.bottomRight(), QPointF(box.left(), box.bottom())});
    }
    painter.end();
    // Sensor grain of a few levels.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.generate() % 9) - 4;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                           std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

int makePhotos(const QString& folder, int count) {
    QDir().mkpath(folder);
    QList<int> missing;
    for (int i = 0; i < count; ++i)
        if (!QFileInfo::exists(photoFile(folder, i)))
            missing.append(i);
    QtConcurrent::blockingMap(missing, [&folder](int index) {
        QImageWriter writer(photoFile(folder, index), "jpeg");
        writer.setQuality(90);
        writer.write(scene(index));
    });
    std::printf("photos: %lld written, %d in %s\n", qlonglong(missing.size()), count, qPrintable(folder));
    return 0;
}

// Peak resident memory of the process so far, in megabytes.
double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// The photos are read one after another, or with `parallel` on every core (only the PDF counts).
std::unique_ptr<Work> gridWork(const QString& folder, int count, int perPage, bool parallel = false) {
    auto work = std::make_unique<Work>();
    work->automaticLayout = false;
    work->settings.count = perPage;
    QStringList files;
    for (int i = 0; i < count; ++i)
        files.append(photoFile(folder, i % 1000));
    const auto read = [](const QString& file) { return Photo::read(file, QFileInfo(file).fileName()); };
    if (parallel) {
        work->photos = QtConcurrent::blockingMapped<QList<Photo>>(files, read);
    } else {
        for (const QString& file : std::as_const(files))
            work->photos.append(read(file));
    }
    return work;
}

double cpuSeconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

int exportPdf(const QString& folder, int count, const QString& pdf) {
    QElapsedTimer timer;
    timer.start();
    auto work = gridWork(folder, count, 4);
    const qint64 imported = timer.restart();
    const double importPeak = peakMegabytes();
    const auto printer = printInfo(*work);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    const auto canvas = printView(*work);
    const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double painterBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    PrintRun run = PrintRun::Failed;
    try {
        run = runPrintOperation(*canvas, *printer);
    } catch (const Error& error) {
        std::printf("%s\n", qPrintable(error.description()));
    }
    const qint64 exported = timer.elapsed();
    // The painting thread's own time is the part that no decoder thread can take over.
    const double painter = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - painterBefore;
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
    std::printf("export: %d photos, %lld pages, import %lld ms (peak %.0f MB), PDF %lld ms (%.1f ms a photo; "
                "CPU %.0f ms, of it the painter %.0f ms), import and PDF %lld ms, %s, %.1f MB\n",
                count, qlonglong(work->pageCount()), imported, importPeak, exported, double(exported) / count,
                process * 1000, painter * 1000, imported + exported,
                run == PrintRun::Completed && !work->renderError ? "completed" : "FAILED",
                QFileInfo(pdf).size() / 1e6);
    return run == PrintRun::Completed && !work->renderError ? 0 : 1;
}

QPushButton* cancelButton() {
    const auto* panel = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    return panel && panel->isVisible() ? panel->findChild<QPushButton*>() : nullptr;
}

int livePdf(const QString& folder, int count, const QString& pdf, int cancelAfter) {
    auto work = gridWork(folder, count, 4, true);
    dialogs::setHandler([](const dialogs::Alert&) { return 0; });
    dialogs::setPrintHandler([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    QFile::remove(pdf);
    {
        // The first panel of the process looks its fonts up; in the program, the window has.
        QProgressDialog warmUp;
        warmUp.show();
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    qint64 worstLateness = 0, worstEnd = 0;
    QElapsedTimer sinceTick, clock, sincePanel, sinceCancel;
    const auto tick = [&] {
        if (sinceTick.elapsed() - 5 > worstLateness) {
            worstLateness = sinceTick.elapsed() - 5;
            worstEnd = clock.elapsed();
        }
        sinceTick.start();
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        tick();
        if (cancelAfter < 0 || sinceCancel.isValid())
            return;
        QPushButton* button = cancelButton();
        if (button && !sincePanel.isValid())
            sincePanel.start();
        if (button && sincePanel.elapsed() >= cancelAfter) {
            sinceCancel.start();
            button->click();
        }
    });
    clock.start();
    sinceTick.start();
    ticker.start(5);
    auto* application = static_cast<TimedApplication*>(qApp);
    application->record(true);
    printPhotos(*work, nullptr);
    tick();
    const qint64 whole = clock.elapsed();
    // The second and a half after it, while the freed photo memory goes back to the system: the
    // GUI thread allocates at every tick, as any event it handles would.
    const qint64 worstDuring = std::exchange(worstLateness, 0), endDuring = worstEnd;
    QByteArray scratch;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&scratch] { scratch = QByteArray(4096, 'x'); });
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    tick();
    const qint64 worstAfter = worstLateness;
    ticker.stop();
    application->record(false);
    worstLateness = worstDuring;
    worstEnd = endDuring;
    const bool written = QFileInfo::exists(pdf);
    std::printf("live: %d photos, %lld pages, whole print action %lld ms, longest GUI-thread block %lld ms "
                "(ended %lld ms in), %s",
                count, qlonglong(work->pageCount()), whole, worstLateness, worstEnd,
                written ? "PDF written" : "no PDF");
    std::printf("; in the 1.5 s after it, longest GUI-thread block %lld ms", worstAfter);
    if (sinceCancel.isValid())
        std::printf(", returned %lld ms after \"Vazgeç\"", sinceCancel.elapsed());
    std::printf("\n");
    application->print();
    return written == (cancelAfter < 0) ? 0 : 1;
}

int repaint(const QString& folder, int runs) {
    auto work = gridWork(folder, 36, 36);
    work->settings.cutMarks = true;
    work->selectedPhoto = 0;
    PageCanvas canvas;
    canvas.owner = work.get();
    canvas.resize(1000, 1300);
    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    QList<double> times;
    for (int i = 0; i < runs + 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&target);
        canvas.draw(painter, canvas.rect());
        painter.end();
        if (i >= 3) // the first paints warm caches up
            times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("repaint: 36 photos, %d runs, median %.2f ms, min %.2f ms, max %.2f ms\n", runs,
                times[times.size() / 2], times.first(), times.last());
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    prepareMemory(); // as the program starts
    TimedApplication application(argc, argv);
    prepareImageReading();
    const QStringList arguments = QApplication::arguments();
    const QString mode = arguments.value(1);
    const QString folder = arguments.value(2);
    if (mode == QLatin1String("photos") && arguments.size() == 4)
        return makePhotos(folder, arguments[3].toInt());
    if (mode == QLatin1String("export") && arguments.size() == 5)
        return exportPdf(folder, arguments[3].toInt(), arguments[4]);
    if (mode == QLatin1String("live") && arguments.size() >= 5)
        return livePdf(folder, arguments[3].toInt(), arguments[4],
                       arguments.size() > 5 ? arguments[5].toInt() : -1);
    if (mode == QLatin1String("repaint") && arguments.size() >= 3)
        return repaint(folder, arguments.size() > 3 ? arguments[3].toInt() : 200);
    std::fprintf(stderr, "usage: bench_pdf photos|export|live|repaint <folder> ...\n");
    return 2;
}
