/*
 * Checks the FitComparison widget, which paints two boxes side by side with a caption below each,
 * fitting the photo whole in the left box and filling the right box with it. Each test grabs the
 * widget into an image and probes pixels. The checks cover the box colour of empty boxes at two
 * widths, dark caption pixels, and, for a 2:1 photo red on the left and blue on the right, the
 * bands, crops and turned orientations.
 */
#include "editor/fitcomparison.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// The colour of an empty box, and of the bands left around a fitted image; compared exactly.
const QRgb boxColour = qRgb(0xE6, 0xEF, 0xEB);
const QRgb red = qRgb(255, 0, 0);
const QRgb blue = qRgb(0, 0, 255);

// A 4000 x 2000 photo whose preview is red on its left half and blue on its right half.
Photo landscape(qint64 quarterTurns) {
    // The preview is 200 × 100, the same 2:1 shape as the 4000 × 2000 size the widget is given.
    QImage preview(200, 100, QImage::Format_RGB32);
    preview.fill(blue);
    QPainter(&preview).fillRect(0, 0, 100, 100, red);
    Photo photo;
    photo.width = 4000;
    photo.height = 2000;
    photo.preview = preview;
    photo.quarterTurns = quarterTurns;
    return photo;
}

QImage render(const std::optional<Photo>& photo, int width = 220) {
    FitComparison view;
    view.photo = photo;
    // Only the width varies; the height comes from sizeHint, 126.
    view.resize(width, view.sizeHint().height());
    return view.grab().toImage();
}

// Bounds are inclusive, since QRect's right() and bottom() are the last pixel.
bool hasDarkPixel(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

class TestFitComparison : public QObject {
    Q_OBJECT

private slots:
    void naturalSize() { QCOMPARE(FitComparison().sizeHint(), QSize(220, 126)); }

    void emptyBoxes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<bool>("inBox");
        // At 220 the boxes span x 6..104 and 116..214, y 4..91.
        QTest::newRow("220-left-margin") << 220 << QPoint(5, 50) << false;
        QTest::newRow("220-left-box") << 220 << QPoint(6, 4) << true;
        QTest::newRow("220-left-box-end") << 220 << QPoint(103, 90) << true;
        QTest::newRow("220-gap") << 220 << QPoint(110, 50) << false;
        QTest::newRow("220-right-box") << 220 << QPoint(116, 50) << true;
        QTest::newRow("220-right-margin") << 220 << QPoint(215, 50) << false;
        QTest::newRow("220-below") << 220 << QPoint(50, 92) << false;
        // Wider, both boxes widen equally: x 6..154 and 166..314.
        QTest::newRow("320-left-box-end") << 320 << QPoint(153, 50) << true;
        QTest::newRow("320-gap") << 320 << QPoint(160, 50) << false;
        QTest::newRow("320-right-box") << 320 << QPoint(166, 50) << true;
        QTest::newRow("320-right-box-end") << 320 << QPoint(313, 50) << true;
        QTest::newRow("320-right-margin") << 320 << QPoint(314, 50) << false;
    }

    void emptyBoxes() {
        QFETCH(int, width);
        QFETCH(QPoint, probe);
        QFETCH(bool, inBox);
        const QImage image = render(std::nullopt, width);
        QCOMPARE(image.pixel(probe) == boxColour, inBox);
    }

    void captions_data() {
        QTest::addColumn<bool>("withPhoto");
        QTest::newRow("no-photo") << false;
        QTest::newRow("photo") << true;
    }

    void captions() {
        QFETCH(bool, withPhoto);
        const QImage image = render(withPhoto ? std::optional(landscape(0)) : std::nullopt);
        // The caption areas lie at y 98..113 under each box and must hold text.
        QVERIFY(hasDarkPixel(image, QRect(6, 98, 98, 16)));
        QVERIFY(hasDarkPixel(image, QRect(116, 98, 98, 16)));
        // The strip y 92..97 between the boxes and the captions stays free of dark pixels.
        QVERIFY(!hasDarkPixel(image, QRect(0, 92, 220, 6)));
    }

    void photo_data() {
        QTest::addColumn<qint64>("turns");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QRgb>("expected");
        // Fitted: 98 x 49 centred in the left box, bands above and below.
        QTest::newRow("fit-band-above") << qint64(0) << QPoint(55, 10) << boxColour;
        QTest::newRow("fit-left-half") << qint64(0) << QPoint(8, 47) << red;
        QTest::newRow("fit-right-half") << qint64(0) << QPoint(102, 47) << blue;
        QTest::newRow("fit-band-below") << qint64(0) << QPoint(55, 85) << boxColour;
        // Filled: 174 x 87 centred in the right box, its sides cropped at the box.
        QTest::newRow("fill-top-left") << qint64(0) << QPoint(117, 5) << red;
        QTest::newRow("fill-bottom-right") << qint64(0) << QPoint(213, 90) << blue;
        // The gap pixel (110) and the right margin (216) lie outside both boxes, so nothing
        // spilled there from the filled image.
        QTest::newRow("fill-clipped-left") << qint64(0) << QPoint(110, 47) << QRgb(0);
        QTest::newRow("fill-clipped-right") << qint64(0) << QPoint(216, 47) << QRgb(0);
        // One quarter turn clockwise: the left half of the image comes on top; fitted by 2000 x 4000.
        QTest::newRow("turned-fit-top") << qint64(1) << QPoint(55, 8) << red;
        QTest::newRow("turned-fit-bottom") << qint64(1) << QPoint(55, 88) << blue;
        QTest::newRow("turned-fit-band-left") << qint64(1) << QPoint(30, 47) << boxColour;
        QTest::newRow("turned-fit-band-right") << qint64(1) << QPoint(80, 47) << boxColour;
        QTest::newRow("turned-fill-top") << qint64(1) << QPoint(117, 5) << red;
        QTest::newRow("turned-fill-bottom") << qint64(1) << QPoint(213, 90) << blue;
        QTest::newRow("half-turn-fit-left") << qint64(2) << QPoint(8, 47) << blue;
        QTest::newRow("three-turns-fit-top") << qint64(3) << QPoint(55, 8) << blue;
    }

    // QRgb(0) stands for "neither box colour nor image": outside both boxes.
    void photo() {
        QFETCH(qint64, turns);
        QFETCH(QPoint, probe);
        QFETCH(QRgb, expected);
        const QRgb actual = render(landscape(turns)).pixel(probe);
        if (expected == 0) {
            // A zero expectation means the pixel must be none of red, blue or the box colour.
            QVERIFY(actual != red && actual != blue && actual != boxColour);
        } else {
            QCOMPARE(actual, expected);
        }
    }
};

QTEST_MAIN(TestFitComparison)
#include "tst_fitcomparison.moc"
