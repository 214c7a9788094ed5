// Takes a real screenshot of a work's window holding a few photos, on an X server.
// The image goes to the path in VELLUMO_SCREENSHOT for a person to look at.
#include "editor/work.h"
#include "import/workimports.h"
#include "store/workfiles.h"
#include "window/checkmode.h"
#include "window/documentwindow.h"

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The sky colour fills the whole image, then the lowest two fifths are painted over with the
// ground colour; in a 400 × 300 image that is rows 180 to 299.
QImage samplePhoto(QSize size, QColor sky, QColor ground) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(sky);
    for (int y = size.height() * 3 / 5; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, ground);
    return image;
}

// Whether the image holds more than one colour at all.
bool blank(const QImage& image) {
    // Compares only every third pixel in each direction against the top-left one and returns true
    // when all of them match, meaning the shot is one flat colour.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace

class WindowScreenshot : public QObject {
    Q_OBJECT

    QTemporaryDir storage;
    QTemporaryDir photos;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Storage for the work is directed to a temporary folder through this variable, set before
        // any work exists.
        qputenv("VELLUMO_TEST_STORAGE", storage.path().toUtf8());
        const QList<std::tuple<QString, QSize, QColor, QColor>> samples = {
            {QStringLiteral("beach.png"), QSize(400, 300), QColor(0x7E, 0xC8, 0xE3),
             QColor(0xE8, 0xD3, 0xA2)},
            {QStringLiteral("forest.png"), QSize(300, 400), QColor(0xB5, 0xD9, 0xF0),
             QColor(0x2E, 0x6B, 0x3A)},
            {QStringLiteral("sunset.png"), QSize(420, 280), QColor(0xF5, 0x9E, 0x5B),
             QColor(0x4A, 0x3B, 0x5C)},
        };
        for (const auto& [name, size, sky, ground] : samples)
            QVERIFY(samplePhoto(size, sky, ground).save(photos.filePath(name), "PNG"));
    }

    void windowWithPhotos() {
        const QString output = qEnvironmentVariable("VELLUMO_SCREENSHOT");
        // Without an output path there is nothing to keep, so the test is skipped rather than
        // failed.
        if (output.isEmpty())
            QSKIP("VELLUMO_SCREENSHOT names no output file");
        Work work;
        QVERIFY(QDir().mkpath(work.temporary()));
        auto* files = new WorkFiles(work);
        auto* imports = new WorkImports(work, *files);
        auto window = std::make_unique<DocumentWindow>(work, *files, *imports);
        window->show();
        window->raise();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Runs the test-photos check on the folder filled in initTestCase; all three sample photos
        // must end up in the work.
        runCheckArguments(work, {QStringLiteral("Layvo"), QStringLiteral("--test-photos"), photos.path()},
                          {});
        QCOMPARE(work.photos.size(), 3);
        // Gives the window time to draw the photos before the screen is grabbed.
        QTest::qWait(300);

        // Grabs the window's pixels from the screen itself, which is why a real display server is
        // needed.
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        QVERIFY(!shot.isNull());
        QVERIFY(!blank(shot));
        // The output's folder is made first, since saving the image does not create it.
        QDir().mkpath(QFileInfo(output).absolutePath());
        QVERIFY(shot.save(output, "PNG"));
    }
};

QTEST_MAIN(WindowScreenshot)
#include "screenshot_window.moc"
