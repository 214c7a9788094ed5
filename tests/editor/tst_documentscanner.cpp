/*
 * Checks DocumentScanner::enhance pixel by pixel on small synthetic pages whose expected outputs
 * are worked from the paper colour. Helpers build grey paper with ink, uneven light, two-colour
 * columns, dense ink and half-transparent images. knownPixels compares one probed pixel per row.
 * inputFormats runs one page through ten pixel formats and checks that the input is left
 * unchanged, and a null image must come back null.
 */
#include "editor/documentscanner.h"

#include <QImage>
#include <QTest>

namespace {

QImage filled(int w, int h, QRgb colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// Grey paper 200 with a black block of "text" at (40, 40) and one pixel at 60 % at (70, 70).
QImage page() {
    QImage image = filled(100, 100, qRgb(200, 200, 200));
    for (int y = 40; y < 44; ++y)
        for (int x = 40; x < 44; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    image.setPixel(70, 70, qRgb(120, 120, 120));
    return image;
}

// Takes the image by value, so the caller's image keeps its pixels and several rows can start from
// one page().
QImage withPixel(QImage image, QPoint at, QRgb colour) {
    image.setPixel(at, colour);
    return image;
}

// Paper lit unevenly from 120 on the left to 230 on the right.
QImage unevenLight() {
    QImage image(256, 64, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) {
        // Integer ramp: x = 0 gives 120, x = 255 gives 120 + 110 = 230, x = 128 gives 175.
        const int v = 120 + 110 * x / (image.width() - 1);
        for (int y = 0; y < image.height(); ++y)
            image.setPixel(x, y, qRgb(v, v, v));
    }
    return image;
}

// Columns alternate between a reddish and a bluish colour; luminance picks the reddish as paper.
QImage twoColourColumns() {
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x % 2 ? qRgb(60, 60, 200) : qRgb(200, 60, 60));
    return image;
}

// Paper 200 with every other column black, and one pixel at 60 % of the paper.
QImage denseInk() {
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x % 2 ? qRgb(0, 0, 0) : qRgb(200, 200, 200));
    // Half the pixels are ink, so a paper estimate pulled towards black would move this pixel away
    // from the 180 that page() gives.
    image.setPixel(32, 32, qRgb(120, 120, 120));
    return image;
}

QImage halfTransparent() {
    // Left half stays fully transparent black; the loop below makes the right half opaque white.
    QImage image = filled(100, 100, qRgba(0, 0, 0, 0), QImage::Format_ARGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 50; x < 100; ++x)
            image.setPixel(x, y, qRgb(255, 255, 255));
    return image;
}

} // namespace

class TestDocumentScanner : public QObject {
    Q_OBJECT

private slots:
    void knownPixels_data() {
        QTest::addColumn<QImage>("input");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QRgb>("expected");

        const QRgb white = qRgb(255, 255, 255);
        const QRgb black = qRgb(0, 0, 0);
        QTest::newRow("paper-to-white") << page() << QPoint(10, 10) << white;
        // The corner probe checks that the image's edge is lifted to white like the middle.
        QTest::newRow("paper-at-corner") << page() << QPoint(99, 99) << white;
        QTest::newRow("text-to-black") << page() << QPoint(41, 42) << black;
        // 120 / 200 = 0.6: s = 0.64, (3 - 1.28) * 0.64² * 255 = 179.65
        QTest::newRow("sixty-percent") << page() << QPoint(70, 70) << qRgb(180, 180, 180);
        // Dense ink must not drag the paper estimate down: the 60 % pixel still maps to 180, as on
        // page().
        QTest::newRow("ink-left-out-of-paper") << denseInk() << QPoint(32, 32) << qRgb(180, 180, 180);
        // Paper (200, 95, 95): 60 / 95 gives 194.07, 60 / 200 gives 37.01.
        QTest::newRow("luminance-picks-paper") << twoColourColumns() << QPoint(10, 10) << qRgb(255, 194, 194);
        // A bluish ink column (60, 60, 200) against paper (200, 95, 95) gives 37 and 194, and 200
        // / 95 is clamped to 255.
        QTest::newRow("luminance-skips-ink") << twoColourColumns() << QPoint(11, 10) << qRgb(37, 194, 255);
        // Each channel is divided by the paper's own channel: 120 / 200 gives 180, 200 / 200 gives
        // white and 10 / 200 rounds to 0.
        QTest::newRow("channels-apart")
            << withPixel(page(), {20, 80}, qRgb(120, 200, 10)) << QPoint(20, 80) << qRgb(180, 255, 0);
        // Dark paper is floored at 95: 50 / 95 gives 143.43.
        QTest::newRow("dark-paper-floor")
            << filled(64, 64, qRgb(50, 50, 50)) << QPoint(30, 30) << qRgb(143, 143, 143);
        // All-black input has no paper to lift, so it stays black.
        QTest::newRow("all-black") << filled(64, 64, black) << QPoint(63, 0) << black;
        // Only grid rows 1 and 3 hold pixels; rows 0 and 2 keep 220, so the smoothed paper is
        // (220 + 100) / 2 = 160 and 100 / 160 gives 191.14.
        QTest::newRow("two-rows-high-top")
            << filled(40, 2, qRgb(100, 100, 100)) << QPoint(0, 0) << qRgb(191, 191, 191);
        QTest::newRow("two-rows-high-bottom")
            << filled(40, 2, qRgb(100, 100, 100)) << QPoint(39, 1) << qRgb(191, 191, 191);
        // Both ends of the ramp turn white, so the paper is estimated across the image rather than
        // as one value.
        QTest::newRow("dim-side-of-uneven-light") << unevenLight() << QPoint(0, 32) << white;
        QTest::newRow("bright-side-of-uneven-light") << unevenLight() << QPoint(255, 0) << white;
        // Transparent pixels come out as opaque black, while the opaque paper beside them still
        // reaches white.
        QTest::newRow("transparent-to-opaque-black") << halfTransparent() << QPoint(10, 10) << black;
        QTest::newRow("opaque-beside-transparent") << halfTransparent() << QPoint(90, 10) << white;
    }

    void knownPixels() {
        QFETCH(QImage, input);
        QFETCH(QPoint, probe);
        QFETCH(QRgb, expected);

        const QImage output = DocumentScanner::enhance(input);
        // Output must keep the input's size.
        QCOMPARE(output.size(), input.size());
        QCOMPARE(output.pixel(probe), expected);
    }

    void inputFormats_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("rgb32") << QImage::Format_RGB32;
        QTest::newRow("argb32") << QImage::Format_ARGB32;
        QTest::newRow("argb32-premultiplied") << QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("rgba8888-premultiplied") << QImage::Format_RGBA8888_Premultiplied;
        QTest::newRow("rgb888") << QImage::Format_RGB888;
        QTest::newRow("bgr888") << QImage::Format_BGR888;
        QTest::newRow("grayscale8") << QImage::Format_Grayscale8;
        QTest::newRow("grayscale16") << QImage::Format_Grayscale16;
        QTest::newRow("indexed8") << QImage::Format_Indexed8;
        QTest::newRow("rgba64") << QImage::Format_RGBA64;
    }

    void inputFormats() {
        QFETCH(QImage::Format, format);
        // convertToFormat gives each format the same page; the three probes below are paper, ink
        // and the 60 % pixel.
        const QImage input = page().convertToFormat(format);
        const QImage before = input.copy();

        const QImage output = DocumentScanner::enhance(input);
        QCOMPARE(output.size(), input.size());
        QCOMPARE(output.pixel(10, 10), qRgb(255, 255, 255));
        QCOMPARE(output.pixel(41, 42), qRgb(0, 0, 0));
        QCOMPARE(output.pixel(70, 70), qRgb(180, 180, 180));
        // enhance must not modify the image it is given.
        QCOMPARE(input, before);
    }

    void nullImageComesBack() { QVERIFY(DocumentScanner::enhance(QImage()).isNull()); }
};

QTEST_GUILESS_MAIN(TestDocumentScanner)
#include "tst_documentscanner.moc"
