/*
 * Checks the look widgets by painting them off screen and testing pixel colours, sizes and texts.
 * Most tests go through render(), which paints a widget into a transparent image. They then
 * compare chosen pixels with theme colours using near(), or search a small rectangle with
 * anyPixel(). titleColumns() finds how far the dark title ink reaches, so the room left beside a
 * tick can be measured. Data-driven slots pair with a _data slot whose rows QFETCH reads back.
 */
#include "core/photo.h"
#include "look/buttons.h"
#include "look/controls.h"
#include "look/photorow.h"
#include "look/theme.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

namespace {

// The widget drawn on a transparent image, so fills keep their own opacity.
QImage render(QWidget& widget, QSize size) {
    // Resizing first lets the widget lay itself out at the size under test. With only DrawChildren
    // the widget's own background is not painted, so uncovered pixels stay fully transparent, as
    // the rounded-corner checks need.
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Alpha is compared too, so a faded fill does not pass for its opaque colour.
bool near(const QColor& actual, const QColor& expected, int tolerance = 3) {
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance &&
           qAbs(actual.alpha() - expected.alpha()) <= tolerance;
}

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// Whether any pixel of `area` is close to `colour` (opaque).
bool anyPixel(const QImage& image, const QRect& area, const QColor& colour) {
    // Both bounds are inclusive: QRect(104, 23, 10, 13) covers x 104 to 113 and y 23 to 35. The
    // tolerance of 40 lets antialiased text and edges count.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixelColor(x, y), colour, 40))
                return true;
    return false;
}

// Columns holding the dark title pixels (the ink, not the accent of the tick): first and last.
std::pair<int, int> titleColumns(const QImage& image) {
    // With no match the pair stays (width, -1), which fails every bound the callers check.
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Keeps dark, mostly opaque pixels whose green exceeds red by under 30. The ink
            // 0x182D34 gives 21 and passes; the accent 0x087D68 gives 117 and is left out.
            if (pixel.alpha() > 200 && pixel.red() + pixel.green() + pixel.blue() < 450 &&
                pixel.green() - pixel.red() < 30) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    return {first, last};
}

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void hexColours_data() {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("ink") << quint32(0x182D34) << QColor(0x18, 0x2D, 0x34);
        QTest::newRow("black") << quint32(0x000000) << QColor(0, 0, 0);
        QTest::newRow("white") << quint32(0xFFFFFF) << QColor(255, 255, 255);
        // Only the low 24 bits become the colour; the top byte is dropped rather than read as
        // alpha.
        QTest::newRow("bits above 24 ignored") << quint32(0xAB087D68) << QColor(0x08, 0x7D, 0x68);
    }
    void hexColours() {
        QFETCH(quint32, value);
        QFETCH(QColor, expected);
        const QColor colour = Theme::fromHex(value);
        QCOMPARE(colour, expected);
        QCOMPARE(colour.alpha(), 255);
        QCOMPARE(colour.spec(), QColor::Rgb);
    }

    void themeColours() {
        QCOMPARE(Theme::accent.name(), QStringLiteral("#087d68"));
        QCOMPARE(Theme::accentSoft.name(), QStringLiteral("#e5f4ee"));
        QCOMPARE(Theme::line.name(), QStringLiteral("#e3e9e6"));
    }

    void textLabelIsPlainStaticText() {
        // The markup must stay literal text, since the label takes no rich text and allows no
        // selection.
        std::unique_ptr<QLabel> label(textLabel(QStringLiteral("<b>1. a.jpg</b>"), 17, QFont::DemiBold));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->textInteractionFlags(), Qt::NoTextInteraction);
        QCOMPARE(label->font().pixelSize(), 17);
        QCOMPARE(label->palette().color(QPalette::WindowText), Theme::ink);
    }

    void actionButtonSize_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("narrow title keeps the minimum") << QStringLiteral("↑");
        QTest::newRow("long title") << QStringLiteral("Kesim çizgisi (giyotin / makas)");
    }
    void actionButtonSize() {
        QFETCH(QString, title);
        ActionButton button(title);
        const qreal width = QFontMetricsF(button.font()).horizontalAdvance(title);
        QCOMPARE(button.sizeHint().height(), 38);
        // The width is the title's advance plus 28, rounded up, but never under 38; an advance of
        // 50.2 gives 79.
        QCOMPARE(button.sizeHint().width(), qMax(38, int(std::ceil(width + 28))));
        QCOMPARE(button.accessibleName(), title);
    }

    void actionButtonFill_data() {
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<QColor>("fill");
        const QColor plain = Theme::fromHex(0xF0F4F2);
        QTest::newRow("plain") << false << false << true << false << plain;
        // Pressing draws the fill at 0.78 opacity and disabling draws it at 0.35. When both apply,
        // the disabled opacity is used.
        QTest::newRow("plain pressed") << false << false << true << true << withAlpha(plain, 0.78);
        QTest::newRow("primary disabled")
            << true << false << false << false << withAlpha(Theme::accent, 0.35);
        QTest::newRow("disabled wins over pressed")
            << false << false << false << true << withAlpha(plain, 0.35);
        QTest::newRow("chosen") << false << true << true << false << Theme::accentSoft;
        QTest::newRow("chosen primary keeps accent") << true << true << true << false << Theme::accent;
    }
    void actionButtonFill() {
        QFETCH(bool, primary);
        QFETCH(bool, chosen);
        QFETCH(bool, enabled);
        QFETCH(bool, pressed);
        QFETCH(QColor, fill);
        ActionButton button(QStringLiteral("Kaydet"), primary);
        button.setChosen(chosen);
        button.setEnabled(enabled);
        button.setDown(pressed);
        const QImage image = render(button, QSize(120, 38));
        // This pixel is near the left edge at mid-height, away from both the title and the tick.
        QVERIFY(near(image.pixelColor(5, 19), fill));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // rounded corner
        // The tick sits in the lower right corner and only on chosen buttons.
        if (!primary)
            QCOMPARE(anyPixel(image, QRect(104, 23, 10, 13), Theme::accent), chosen);
        // The title is centred: some of its pixels sit in the middle band.
        const QColor title = primary ? QColor(Qt::white) : Theme::ink;
        if (enabled)
            QVERIFY(anyPixel(image, QRect(40, 12, 40, 14), title));
    }

    // A template button is as narrow as half the inspector: its title stays inside the button and,
    // when chosen, clear of the tick, at one size either way.
    void titleFitsBesideTheTick_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("width");
        QTest::newRow("Turkish template") << QStringLiteral("2 eşit fotoğraf") << 107;
        QTest::newRow("English template") << QStringLiteral("2 equal photos") << 107;
        QTest::newRow("wallet") << QStringLiteral("Cüzdan · 9’lu") << 107;
        QTest::newRow("automatic layout, English") << QStringLiteral("Auto · Fit all") << 224;
    }
    void titleFitsBesideTheTick() {
        QFETCH(QString, title);
        QFETCH(int, width);
        ActionButton button(title);
        // The same button is drawn plain and then chosen at one width, so the two title spans can
        // be compared.
        const auto [plainFirst, plainLast] = titleColumns(render(button, QSize(width, 38)));
        button.setChosen(true);
        const auto [first, last] = titleColumns(render(button, QSize(width, 38)));
        QVERIFY(plainFirst >= 2 && plainLast <= width - 3);
        // On a chosen button the title must leave at least 16 columns free on the right for the
        // tick; at width 107 the last ink column may be at most 90.
        QVERIFY2(first >= 2 && last < width - 16, qPrintable(QStringLiteral("%1..%2").arg(first).arg(last)));
        // Spans that are equal within one pixel show the title was moved, not shrunk, to clear the
        // tick.
        QVERIFY(qAbs((last - first) - (plainLast - plainFirst)) <= 1); // the same size of title
    }

    void layoutIconBars() {
        ActionButton button(QStringLiteral("4 eşit fotoğraf"));
        button.setLayoutIcon(4);
        const QImage image = render(button, QSize(140, 38));
        // Two columns of bars at mid-x − 6 and mid-x, rows at y 4 and 8.
        for (const QPoint at : {QPoint(66, 5), QPoint(72, 5), QPoint(66, 9), QPoint(72, 9)})
            QVERIFY2(near(image.pixelColor(at), Theme::muted), qPrintable(QString::number(at.x())));
        // One row lower there is no bar, so the four-photo icon has two rows only.
        QVERIFY(!near(image.pixelColor(66, 13), Theme::muted));
    }

    void layoutGrid_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QSize>("grid");
        // Each grid here, read as width × height, has at least as many cells as photos; for
        // example, 5 photos get 2 × 3, which is six cells.
        const QList<std::pair<qint64, QSize>> rows = {
            {1, {1, 1}}, {2, {1, 2}},  {4, {2, 2}},  {5, {2, 3}},  {6, {2, 3}},  {8, {2, 4}},
            {9, {3, 3}}, {12, {3, 4}}, {16, {4, 4}}, {20, {4, 5}}, {24, {4, 6}}, {36, {6, 6}},
        };
        for (const auto& [count, grid] : rows)
            QTest::addRow("%lld", count) << count << grid;
    }
    void layoutGrid() {
        QFETCH(qint64, count);
        QFETCH(QSize, grid);
        QCOMPARE(LayoutButton::grid(count), grid);
    }

    void layoutButtonDrawing_data() {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("unchosen") << false;
        QTest::newRow("chosen") << true;
    }
    void layoutButtonDrawing() {
        QFETCH(bool, chosen);
        LayoutButton button(4);
        QCOMPARE(button.text(), QStringLiteral("4’li düzen"));
        QCOMPARE(button.accessibleName(), button.text());
        QCOMPARE(button.sizeHint(), QSize(52, 60));
        button.setChosen(chosen);
        const QImage image = render(button, QSize(52, 54));
        const QColor tile = chosen ? Theme::accent : Theme::muted;
        // 2 × 2 tiles of 12.5 × 13 starting at x 13.5, y 25: check each tile's centre.
        for (const QPoint at : {QPoint(19, 31), QPoint(32, 31), QPoint(19, 44), QPoint(32, 44)})
            QVERIFY(near(image.pixelColor(at), tile));
        // The pixels beside the tiles, at x 5 and x 45, show the button's own background.
        QVERIFY(near(image.pixelColor(5, 30), chosen ? Theme::accentSoft : Theme::fromHex(0xF7F9F8)));
        QVERIFY(near(image.pixelColor(45, 30), chosen ? Theme::accentSoft : Theme::fromHex(0xF7F9F8)));
        // The count is drawn above the tiles.
        QVERIFY(anyPixel(image, QRect(20, 6, 12, 14), chosen ? Theme::accent : Theme::ink));
    }

    void brandMark() {
        BrandMark mark;
        QCOMPARE(mark.sizeHint(), QSize(46, 46));
        const QImage image = render(mark, QSize(46, 46));
        // The mark leaves its corner transparent. Its centre and a point near its left edge are
        // accent, and four points 7 pixels diagonally from the centre are white.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QVERIFY(near(image.pixelColor(23, 23), Theme::accent));
        QVERIFY(near(image.pixelColor(5, 23), Theme::accent));
        for (const QPoint at : {QPoint(16, 16), QPoint(30, 16), QPoint(16, 30), QPoint(30, 30)})
            QVERIFY(near(image.pixelColor(at), Qt::white));
    }

    void cardBorderAndInset() {
        auto* content = new QWidget;
        Card card(content, 16);
        const QImage image = render(card, QSize(200, 120));
        QVERIFY(near(image.pixelColor(100, 0), Theme::line, 8));
        QVERIFY(near(image.pixelColor(100, 60), Qt::white));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // The card is never shown, so its layout is activated by hand before the content's
        // geometry is read.
        card.layout()->activate();
        // This is a 16-pixel inset on each side: 200 − 32 = 168 wide and 120 − 32 = 88 high.
        QCOMPARE(content->geometry(), QRect(16, 16, 168, 88));
    }

    void inspectorScrollKeepsContentAtTop() {
        QWidget window;
        auto* content = new QWidget;
        content->setFixedHeight(150);
        QScrollArea* scroll = inspectorScroll(content, &window);
        scroll->setGeometry(0, 0, 262, 400);
        window.resize(262, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The scrolled widget is stretched to the viewport's width, while the content keeps its
        // own fixed height at the top.
        QCOMPARE(scroll->widget()->width(), scroll->viewport()->width());
        QCOMPARE(content->geometry(), QRect(0, 0, scroll->viewport()->width(), 150));
        content->setFixedHeight(900); // taller than the view: it scrolls, the width still follows
        // QTRY_COMPARE waits because the scroll range follows the taller content only after layout
        // events have run.
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 900 - scroll->viewport()->height());
        QCOMPARE(scroll->widget()->width(), scroll->viewport()->width());
    }

    void inspectorScrollShowsAllOfWrappedText() {
        QWidget window;
        QLabel* hint =
            textLabel(QStringLiteral("Fotoğrafın kenar ve köşelerinden boyutlandır, içinden tutup taşı."));
        hint->setWordWrap(true);
        QScrollArea* scroll = inspectorScroll(hint, &window);
        scroll->setGeometry(0, 0, 120, 400);
        window.resize(120, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(hint->y(), 0);
        // At a width of 120 the hint wraps over several lines. Its height must be at least what
        // that width needs, so no line is cut off.
        QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
    }

    void photoRowTexts_data() {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("first, zoom 1")
            << qint64(0) << 1.0 << QStringLiteral("1. a.jpg") << QStringLiteral("4000 × 3000 · %100")
            << QStringLiteral("1. a.jpg, 4000 × 3000, yüzde 100");
        // A zoom of 1.256 gives 125.6 and so 126; a zoom of 0.125 gives 12.5, which rounds up to
        // 13.
        QTest::newRow("zoom 1.256") << qint64(4) << 1.256 << QStringLiteral("5. a.jpg")
                                    << QStringLiteral("4000 × 3000 · %126")
                                    << QStringLiteral("5. a.jpg, 4000 × 3000, yüzde 126");
        QTest::newRow("half rounds up")
            << qint64(0) << 0.125 << QStringLiteral("1. a.jpg") << QStringLiteral("4000 × 3000 · %13")
            << QStringLiteral("1. a.jpg, 4000 × 3000, yüzde 13");
        QTest::newRow("zoom 0.5") << qint64(99) << 0.5 << QStringLiteral("100. a.jpg")
                                  << QStringLiteral("4000 × 3000 · %50")
                                  << QStringLiteral("100. a.jpg, 4000 × 3000, yüzde 50");
    }
    void photoRowTexts() {
        QFETCH(qint64, index);
        QFETCH(double, zoom);
        Photo photo;
        photo.title = QStringLiteral("a.jpg");
        photo.width = 4000;
        photo.height = 3000;
        photo.zoom = zoom;
        const PhotoRow row(photo, index);
        QTEST(row.titleText(), "title");
        QTEST(row.detailText(), "detail");
        QTEST(row.data(Qt::AccessibleTextRole).toString(), "spoken");
        QCOMPARE(row.data(Qt::DisplayRole).toString(), row.titleText());
    }

    void photoRowZoomPercent_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("percent");
        QTest::newRow("1.125") << 1.125 << QStringLiteral("113");
        QTest::newRow("3.5") << 3.5 << QStringLiteral("350");
        // A NaN zoom comes out as the text nan rather than a number.
        QTest::newRow("not a number") << qQNaN() << QStringLiteral("nan");
    }
    void photoRowZoomPercent() {
        QFETCH(double, zoom);
        QTEST(PhotoRow::zoomPercent(zoom), "percent");
    }

    void tableRowDrawsSelectionOnlyWhenSelected_data() {
        QTest::addColumn<bool>("selected");
        QTest::newRow("selected") << true;
        QTest::newRow("not selected") << false;
    }
    void tableRowDrawsSelectionOnlyWhenSelected() {
        QFETCH(bool, selected);
        Photo photo;
        photo.title = QStringLiteral("a.jpg");
        // Fitting 40 × 80 into a height of 51 scales by 51/80, giving 25.5 × 51.
        photo.preview = QImage(40, 80, QImage::Format_RGB32); // tall: fitted to the 51-high box
        photo.preview.fill(Qt::red);
        QStandardItemModel model(1, 1);
        // The delegate reads the photo from the model under PhotoRow::Role, as a table would hand
        // it over.
        model.setData(model.index(0, 0), PhotoRow(photo, 0).data(PhotoRow::Role), PhotoRow::Role);

        QImage image(210, 70, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 210, 70);
        option.state = selected ? QStyle::State_Selected : QStyle::State_None;
        PhotoTableRow delegate;
        {
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(0, 0));
        }
        QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(210, 70));
        const QColor background = image.pixelColor(3, 35);
        // An unselected row paints no background at all, leaving the image transparent there.
        QVERIFY(selected ? near(background, Theme::accentSoft) : background.alpha() == 0);
        // The thumbnail (25.5 × 51) is centred in the 61 × 51 box at x 6, y 9.5.
        QVERIFY(near(image.pixelColor(36, 35), Qt::red));
        QVERIFY(!near(image.pixelColor(20, 35), Qt::red));
        QVERIFY(!near(image.pixelColor(36, 5), Qt::red));
        // The title line starts right of the thumbnail.
        QVERIFY(anyPixel(image, QRect(77, 12, 40, 22), Theme::ink));
    }
};

QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
