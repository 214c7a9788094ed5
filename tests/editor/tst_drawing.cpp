/*
 * Renders pages of a work and the page canvas into offscreen images and checks the colours at
 * chosen sheet points against short letter strings. The helpers build a work whose photos carry a
 * four-colour quadrant preview. They paint a chosen region of the sheet at a given scale over a
 * magenta backdrop, then map sheet millimetres back to pixels, so each check reads as a string
 * such as "rgby". The data-driven slots cover image placement by fit and turn, cut marks,
 * selection outlines, the screen canvas with its sheet, shadow and hint, and print rendering with
 * its page range and failure handling. Each test object holds its own HermeticStorage and a
 * temporary directory for image files.
 */
#include "workfixture.h"

#include "core/framegeometry.h"
#include "editor/pagecanvas.h"

#include <QPainter>
#include <QTest>

namespace {

// The colour around the sheet on the screen canvas; the screen test compares pixel (2, 2) with it
// exactly.
const QRgb surround = qRgb(0xE9, 0xEE, 0xEB);
// Images are filled with this before drawing, so any pixel nothing painted reads as 'm' through
// the palette below.
const QRgb backdrop = qRgb(255, 0, 255); // never drawn by a page

// Colours a test can name by one letter.
char colourName(QRgb pixel) {
    // Letters 't' and 'd' are the two greys the cut-mark rows expect for ticks and dashes; 'm' is
    // the backdrop.
    static const QList<std::pair<char, QRgb>> palette = {
        {'r', qRgb(255, 0, 0)},     {'g', qRgb(0, 255, 0)},
        {'b', qRgb(0, 0, 255)},     {'y', qRgb(255, 255, 0)},
        {'w', qRgb(255, 255, 255)}, {'t', qRgb(110, 120, 125)},
        {'d', qRgb(163, 173, 179)}, {'m', backdrop},
    };
    // Each channel may differ by up to 24 and the first entry that matches wins. For example,
    // qRgb(240, 10, 10) reads as 'r', while an anti-aliased edge pixel between two entries matches
    // none of them.
    for (const auto& [name, colour] : palette) {
        if (qAbs(qRed(pixel) - qRed(colour)) <= 24 && qAbs(qGreen(pixel) - qGreen(colour)) <= 24 &&
            qAbs(qBlue(pixel) - qBlue(colour)) <= 24)
            return name;
    }
    // A pixel that matches no entry puts '?' into the string, so the QCOMPARE shows which point
    // missed.
    return '?';
}

// Matches a colour by shape rather than exactly: green must exceed red by more than 50 and blue
// must stay below 200. For example, qRgb(40, 160, 120) passes, but white and the sheet greys do
// not.
bool accentLike(QRgb pixel) {
    return qGreen(pixel) - qRed(pixel) > 50 && qBlue(pixel) < 200;
}

// Quadrants: red top-left, green top-right, blue bottom-left, yellow bottom-right.
QImage quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = width / 2, h = height / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, width - w, h, Qt::green);
    painter.fillRect(0, h, w, height - h, Qt::blue);
    painter.fillRect(w, h, width - w, height - h, Qt::yellow);
    return image;
}

QImage solid(QColor colour, int width = 40, int height = 30) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A grid work with one 400 × 200 photo drawn from a quadrant preview.
std::unique_ptr<Work> workWith(const QList<QRectF>& frames) {
    auto work = openWork();
    // Off so the manual frames are laid out by the grid path; placement() turns it back on for its
    // automatic row.
    work->automaticLayout = false;
    for (const QRectF& frame : frames) {
        Photo photo = samplePhoto(400, 200);
        // The preview has the same 2:1 shape as the 400 × 200 photo, so the colour found at a
        // point shows the orientation and which part was cropped.
        photo.preview = quadrants(40, 20);
        photo.frame = frame;
        work->photos.append(photo);
    }
    return work;
}

// The part `area` (sheet millimetres) of a page drawn at `scale` on a white sheet; the
// backdrop colour lies around the sheet.
QImage render(const Work& work, const QRectF& area, double scale, qint64 page = 0, bool original = false) {
    // The image size is the area in millimetres times scale; all of A4 at scale 2 gives 420 × 594
    // pixels.
    QImage image((area.size() * scale).toSize(), QImage::Format_RGB32);
    image.fill(backdrop);
    QPainter painter(&image);
    // Moves area.topLeft() to pixel (0, 0). An area starting at negative coordinates leaves
    // backdrop showing left of and above the sheet.
    painter.translate(-area.topLeft() * scale);
    // The white sheet is painted by the helper, not by drawPage, so anything outside 210 × 297
    // stays backdrop.
    painter.fillRect(QRectF(0, 0, 210 * scale, 297 * scale), Qt::white);
    // With original false the preview is drawn; with true the image file is read again, as
    // printDrawsTheFullImage checks.
    work.drawPage(painter, page, scale, original);
    return image;
}

// The pixel that holds `point` of the sheet.
QRgb pixelAt(const QImage& image, const QRectF& area, double scale, QPointF point) {
    // Flooring picks the pixel that contains the point: sheet point (30, 30) in a sheet area at
    // scale 2 gives pixel (60, 60).
    const QPointF at = (point - area.topLeft()) * scale;
    return image.pixel(qFloor(at.x()), qFloor(at.y()));
}

// One palette letter per point, in the order given, so a row's expected string lines up with its
// point list.
QString names(const QImage& image, const QRectF& area, double scale, const QList<QPointF>& points) {
    QString text;
    for (const QPointF& point : points)
        text += QLatin1Char(colourName(pixelAt(image, area, scale, point)));
    return text;
}

// The canvas paints in its own widget pixels, so no translation or sheet fill is added here; where
// nothing was drawn the backdrop remains.
QImage renderCanvas(PageCanvas& canvas, const QRectF& dirty) {
    QImage image(canvas.size(), QImage::Format_RGB32);
    image.fill(backdrop);
    QPainter painter(&image);
    canvas.draw(painter, dirty);
    return image;
}

} // namespace

class DrawingTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;
    // Holds the files written by imageFile. It lives as long as the test object, so the paths stay
    // valid while a slot draws.
    QTemporaryDir files;

    // Writes a 40 × 30 single-colour image; QImage::save picks the format from the name's
    // extension.
    QString imageFile(const QString& name, QColor colour) {
        const QString path = files.filePath(name);
        solid(colour).save(path);
        return path;
    }

private slots:
    void placement_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("equalSize");
        QTest::addColumn<int>("commonFit"); // 1 fills the boxes
        QTest::addColumn<bool>("whole");    // fitEntireImage
        QTest::addColumn<int>("turns");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QString>("colours");

        // A 100 × 100 frame holding a 2:1 image. Fitted, the image is 100 × 50 at y 35..85;
        // filled, it is 200 × 100 spanning x −40..160 and cropped to the frame.
        const QRectF square(10, 10, 100, 100);
        // Corners of a square frame, the margin above a fitted image, and right of the frame.
        const QList<QPointF> corners = {{30, 30}, {90, 30}, {30, 90}, {90, 90}};
        // From the fitted 100 × 50 image: (60, 20) lies in the white band above, (30, 45) in red,
        // (90, 75) in yellow, and (60, 100) in the band below, giving "wryw".
        const QList<QPointF> fitted = {{60, 20}, {30, 45}, {90, 75}, {60, 100}};
        // From the filled image, where red spans x −40..60 and green 60..160: (20, 20) is red,
        // (100, 20) green, (100, 100) yellow, and (115, 20) lies right of the frame on white,
        // giving "rgyw".
        const QList<QPointF> filled = {{20, 20}, {100, 20}, {100, 100}, {115, 20}};
        // With no option set, the image is stretched over the whole frame, so the four corners
        // read the four quadrants.
        QTest::newRow("grid-stretched") << false << false << 0 << false << 0 << square << corners << "rgby";
        QTest::newRow("grid-whole") << false << false << 0 << true << 0 << square << fitted << "wryw";
        QTest::newRow("fill") << false << false << 1 << false << 0 << square << filled << "rgyw";
        // fitEntireImage on the photo wins over the common crop-to-fill setting.
        QTest::newRow("fill-but-whole") << false << false << 1 << true << 0 << square << fitted << "wryw";
        // Automatic layout fits the image even though cropToFill is set.
        QTest::newRow("automatic-fits") << true << false << 1 << false << 0 << square << fitted << "wryw";
        QTest::newRow("equal-size-fits") << false << true << 0 << false << 0 << square << fitted << "wryw";
        QTest::newRow("equal-size-fills") << false << true << 1 << false << 0 << square << filled << "rgyw";
        // A half turn swaps diagonally opposite quadrants, so the corners read in reverse.
        QTest::newRow("half-turn") << false << false << 0 << false << 2 << square << corners << "ybgr";

        // Portrait frames for the displayed (turned) size: corners, then the other corners.
        const QRectF portrait(10, 10, 100, 200);
        // A 200 × 400 turned image fits the 100 × 200 frame exactly, with no band. A clockwise
        // turn puts the original left column on top, so blue is top-left and red top-right, and
        // the original right column runs bottom-left yellow to bottom-right green, giving "bryg";
        // three turns give the mirror case "gyrb".
        const QList<QPointF> tall = {{30, 50}, {90, 50}, {30, 170}, {90, 170}};
        QTest::newRow("quarter-turn-clockwise")
            << false << false << 0 << true << 1 << portrait << tall << "bryg";
        QTest::newRow("three-turns") << false << false << 0 << true << 3 << portrait << tall << "gyrb";
    }
    void placement() {
        QFETCH(bool, automatic);
        QFETCH(bool, equalSize);
        QFETCH(int, commonFit);
        QFETCH(bool, whole);
        QFETCH(int, turns);
        QFETCH(QRectF, frame);
        QFETCH(QList<QPointF>, points);
        QFETCH(QString, colours);
        auto work = workWith({frame});
        work->automaticLayout = automatic;
        work->settings.equalSize = equalSize;
        work->settings.cropToFill = commonFit == 1;
        // The flag is only set, never cleared, so rows with whole false keep the photo's own
        // value.
        if (whole)
            work->photos[0].fitEntireImage = true;
        work->photos[0].quarterTurns = turns;
        // Rendered at 2 pixels per millimetre over the whole sheet.
        const QRectF sheet(0, 0, 210, 297);
        QCOMPARE(names(render(*work, sheet, 2), sheet, 2, points), colours);
    }

    // Ticks of 15 % of the shorter side, at most 2.4 mm; 2.5 mm dashes with 2 mm gaps.
    void cutMarks_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QString>("colours");

        // A 100 × 100 frame: 15 % of its side is 15 mm, so ticks hit the 2.4 mm cap. The solid 40
        // × 30 image fitted in it is 100 × 75 at y 22.5..97.5, so the centre (60, 60) reads
        // yellow.
        const QRectF large(10, 10, 100, 100);
        // Along the top edge: tick, gap, second dash; the bottom-right tick; inside the frame.
        const QList<QPointF> edge = {{11, 10}, {13.5, 10}, {15.5, 10}, {109, 110}, {60, 60}};
        QTest::newRow("large-frame") << true << large << 10.0 << edge << "twdty";
        // With marks off, the same edge points read white: nothing outlines the frame.
        QTest::newRow("off") << false << large << 10.0 << edge << "wwwwy";
        // 0.45 mm ticks; the first dash goes on beyond them.
        const QList<QPointF> small = {{10.25, 10}, {10.6, 10}, {12.9, 12.75}};
        QTest::newRow("small-frame") << true << QRectF(10, 10, 3, 3) << 40.0 << small << "tdt";
    }
    void cutMarks() {
        QFETCH(bool, on);
        QFETCH(QRectF, frame);
        QFETCH(double, scale);
        QFETCH(QList<QPointF>, points);
        QFETCH(QString, colours);
        auto work = workWith({frame});
        work->photos[0].fitEntireImage = true; // the image leaves empty margins in the frame
        // A solid colour makes every image pixel read 'y', whatever part of it is fitted.
        work->photos[0].preview = solid(Qt::yellow);
        if (on)
            work->settings.cutMarks = true;
        // A 1 mm margin on each side keeps marks lying on the frame edge inside the rendered area.
        const QRectF area = frame.adjusted(-1, -1, 1, 1);
        QCOMPARE(names(render(*work, area, scale), area, scale, points), colours);
    }

    // A frame past the sheet edge is cut off there; its outline and handles are not.
    void selectionOutsideTheSheetClip() {
        // Spans x 180..240 while the sheet ends at 210, so the right part of the frame is off the
        // sheet.
        auto work = workWith({QRectF(180, 100, 60, 50)});
        work->selectedPhoto = 0;
        // Offset by a quarter millimetre, so the outline's edges fall on pixel centres.
        const QRectF area(-10.25, -10.25, 260, 320);
        const QImage image = render(*work, area, 2);
        // (200, 110) is on the sheet in the stretched red quadrant. (220, 110) is off the sheet
        // inside the frame and stays backdrop, so the image is clipped. (240, 125) lies on the
        // frame's right edge at its middle and reads white although the sheet ends there.
        QCOMPARE(names(image, area, 2, {{200, 110}, {220, 110}, {240, 125}}), QStringLiteral("rmw"));
        // Points on the frame's right and top edges, both off the sheet, still show the accent
        // outline.
        QVERIFY(accentLike(pixelAt(image, area, 2, {240, 112})));
        QVERIFY(accentLike(pixelAt(image, area, 2, {230, 100})));
    }

    void selectionMarksOnlyOnTheirPage_data() {
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<bool>("marked");
        // All five 15 × 15 frames lie on page 0's sheet. With the default count of four per page,
        // only indices 0..3 belong to page 0, so selecting 4 or an index past the list must leave
        // the rendering unchanged.
        QTest::newRow("on-page") << qint64(1) << true;
        QTest::newRow("other-page") << qint64(4) << false;
        QTest::newRow("outside-list") << qint64(9) << false;
    }
    void selectionMarksOnlyOnTheirPage() {
        QFETCH(qint64, selected);
        QFETCH(bool, marked);
        QList<QRectF> frames;
        for (int i = 0; i < 5; ++i)
            frames.append(QRectF(10 + 20 * i, 10, 15, 15));
        auto work = workWith(frames);
        const QRectF sheet(0, 0, 210, 297);
        // Rendered before any selection is set, so the comparison below sees only what the
        // selection adds.
        const QImage plain = render(*work, sheet, 2);
        work->selectedPhoto = selected;
        QCOMPARE(render(*work, sheet, 2) != plain, marked);
    }

    void screen_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<bool>("hint");

        // 476 × 650 holds the 420 × 594 sheet at 2 points per millimetre with 28 on every side.
        // Only an empty work shows the dark hint text, and 50 pixels wide is too narrow for any
        // sheet.
        QTest::newRow("empty-work") << QSize(476, 650) << 0 << true << true;
        QTest::newRow("with-photo") << QSize(476, 650) << 1 << true << false;
        QTest::newRow("too-small") << QSize(50, 400) << 0 << false << false;
    }
    void screen() {
        QFETCH(QSize, size);
        QFETCH(int, photos);
        QFETCH(bool, sheet);
        QFETCH(bool, hint);
        // Each photo gets the frame at 150..190 × 250..280 mm, which lands at pixels x 328..408, y
        // 528..588 and so stays out of the hint band checked below.
        auto work = workWith(QList<QRectF>(photos, QRectF(150, 250, 40, 30)));
        PageCanvas canvas;
        canvas.owner = work.get();
        canvas.resize(size);
        // The dirty rectangle covers one pixel, yet points across the whole canvas are checked, so
        // drawing must not be limited to it.
        const QImage image = renderCanvas(canvas, QRectF(0, 0, 1, 1));
        QCOMPARE(image.pixel(2, 2), surround);
        if (!sheet) {
            QCOMPARE(image.pixel(size.width() / 2, size.height() / 2), surround);
            return;
        }
        // Sheet from (28, 28) at 2 points per millimetre; its shadow falls below it.
        QCOMPARE(image.pixel(238, 500), qRgb(255, 255, 255));
        // y = 626 is four pixels below the sheet's bottom edge at 622. Its green must fall more
        // than 5 below the surround's, which shows a shadow there.
        QVERIFY(qGreen(image.pixel(238, 28 + 594 + 4)) < qGreen(surround) - 5);
        // Above the sheet at y = 24 it is lighter than below it, so the shadow is cast downward
        // only.
        QVERIFY(qGreen(image.pixel(238, 24)) > qGreen(image.pixel(238, 28 + 594 + 4)));
        int dark = 0;
        // Counts pixels with grey below 160 in the band y 58..127, x 50..425 near the top of the
        // sheet, where a hint would be written.
        for (int y = 58; y < 128; ++y) {
            for (int x = 50; x < 426; ++x)
                dark += qGray(image.pixel(x, y)) < 160;
        }
        QCOMPARE(dark > 0, hint);
    }

    void canvasWithoutOwnerDrawsNothing() {
        PageCanvas canvas;
        canvas.resize(100, 100);
        const QImage image = renderCanvas(canvas, QRectF(0, 0, 100, 100));
        // Without an owner the backdrop survives, even at the centre of a 100 × 100 canvas.
        QCOMPARE(image.pixel(50, 50), backdrop);
    }

    void screenFailureGoesToTheStatusLine() {
        auto work = workWith({QRectF()});
        // With no manual frame, the frame has to be computed from the equal-size settings, which
        // then fail.
        work->photos[0].frame.reset();
        work->settings.equalSize = true;
        work->settings.photoWidth = 500.0; // no box fits the sheet
        PageCanvas canvas;
        canvas.owner = work.get();
        canvas.resize(476, 650);
        // An empty dirty rectangle still lets the canvas run its layout and report the failure.
        const QImage image = renderCanvas(canvas, QRectF());
        QCOMPARE(work->status(), QStringLiteral("Bu ölçü kâğıda sığmıyor."));
        // The sheet is still painted white at its middle, although the layout failed.
        QCOMPARE(image.pixel(238, 500), qRgb(255, 255, 255));
    }

    // The screen shows the preview; print and PDF read the image file again.
    void printDrawsTheFullImage() {
        auto work = workWith({QRectF(10, 10, 100, 100)});
        Photo& photo = work->photos[0];
        photo.file = imageFile(QStringLiteral("red.png"), Qt::red);
        // The size given matches the 40 × 30 file written above, so the file is read at its own
        // shape.
        photo.width = 40;
        photo.height = 30;
        photo.preview = solid(Qt::blue);
        const QRectF sheet(0, 0, 210, 297);
        // Screen rendering uses the blue preview; the same point on the print path reads red from
        // the file.
        QCOMPARE(names(render(*work, sheet, 1, 0, false), sheet, 1, {{60, 60}}), QStringLiteral("b"));
        QCOMPARE(names(render(*work, sheet, 1, 0, true), sheet, 1, {{60, 60}}), QStringLiteral("r"));
    }

    void printPages_data() {
        QTest::addColumn<double>("top");    // in page heights
        QTest::addColumn<double>("bottom"); // in page heights, or points past `top` when negative
        QTest::addColumn<QString>("pages");

        QTest::newRow("first") << 0.0 << 1.0 << "0";
        QTest::newRow("second-exactly") << 1.0 << 2.0 << "1";
        QTest::newRow("first-two") << 0.0 << 2.0 << "01";
        QTest::newRow("inside-third") << 2.5 << 2.6 << "2";
        // The dirty rectangle reaches only 0.005 canvas units into page 1, which must not be
        // enough to draw that page.
        QTest::newRow("just-past-a-boundary") << 0.0 << 1.0 + 0.005 / (297 * mm) << "0";
        // Twelve photos at the default four per page give three pages, so a range from three page
        // heights on touches none.
        QTest::newRow("beyond-last") << 3.0 << 4.0 << "";
    }
    void printPages() {
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(QString, pages);
        auto work = openWork();
        work->automaticLayout = false;
        const QString red = imageFile(QStringLiteral("page.png"), Qt::red);
        // Twelve red photos make three full pages, so page p is drawn exactly when its first cell
        // reads red.
        for (int i = 0; i < 12; ++i) {
            Photo photo = samplePhoto(40, 30);
            photo.file = red;
            work->photos.append(photo);
        }
        work->selectedPhoto = 0; // print shows no selection
        PageCanvas canvas;
        canvas.owner = work.get();
        canvas.forPrint = true;
        // One A4 height in the canvas's units; the canvas is three pages tall and each page is
        // stacked below the last.
        const double pageHeight = 297 * mm;
        canvas.resize(qCeil(210 * mm), qCeil(3 * pageHeight));
        const QImage image =
            renderCanvas(canvas, QRectF(0, top * pageHeight, 210 * mm, (bottom - top) * pageHeight));

        QString drawn;
        for (int p = 0; p < 3; ++p) {
            // The middle of the first grid cell, where the page's first photo lies.
            if (colourName(image.pixel(QPointF(55.75 * mm, 77.5 * mm + p * pageHeight).toPoint())) == 'r')
                drawn += QString::number(p);
        }
        QCOMPARE(drawn, pages);
        // Every third pixel in each direction is checked for the accent colour, so no selection
        // outline is drawn on the print path.
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3)
                QVERIFY(!accentLike(image.pixel(x, y)));
        }
        // Drawing in full with readable files leaves renderError empty.
        QVERIFY(!work->renderError);
    }

    // A failing photo ends its page; the error is kept and the next page is still drawn.
    void printFailureIsKeptAndLaterPagesDrawn() {
        auto work = openWork();
        work->automaticLayout = false;
        const QString red = imageFile(QStringLiteral("fine.png"), Qt::red);
        // Five photos give a full first page of four and a second page holding only photo 4; photo
        // 1 points at a file never written.
        for (int i = 0; i < 5; ++i) {
            Photo photo = samplePhoto(40, 30);
            photo.file = i == 1 ? files.filePath(QStringLiteral("gone.png")) : red;
            work->photos.append(photo);
        }
        PageCanvas canvas;
        canvas.owner = work.get();
        canvas.forPrint = true;
        const double pageHeight = 297 * mm;
        canvas.resize(qCeil(210 * mm), qCeil(2 * pageHeight));
        // On the print path no white sheet is painted, so cells that were not drawn read as
        // backdrop 'm'.
        const QImage image = renderCanvas(canvas, QRectF(0, 0, 210 * mm, 2 * pageHeight));

        QVERIFY(work->renderError);
        try {
            // Reading the missing file again throws, and its description must match the kept
            // error.
            work->photos[1].fullImage();
            QFAIL("the missing file was read");
        } catch (const Error& error) {
            QCOMPARE(work->renderError->description(), error.description());
        }
        // Converts sheet millimetres to a canvas pixel, with page 1 offset by 297 mm.
        const auto at = [&](double x, double y) {
            return colourName(image.pixel(QPointF(x * mm, y * mm).toPoint()));
        };
        QCOMPARE(at(55.75, 77.5), 'r');     // photo 0
        QCOMPARE(at(154.25, 77.5), 'm');    // photo 1 failed
        QCOMPARE(at(55.75, 219.5), 'm');    // photo 2 not reached
        QCOMPARE(at(105, 77.5 + 297), 'r'); // photo 4, alone and centred on the next page
    }
};

QTEST_MAIN(DrawingTest)
#include "tst_drawing.moc"
