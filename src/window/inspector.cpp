// The inspector card of a work's window: the paper row and the four tool tabs.
#include "editor/work.h"
#include "look/buttons.h"
#include "look/controls.h"
#include "look/stacks.h"
#include "look/theme.h"
#include "window/documentwindow.h"
#include "window/windowparts.h"

#include <QBoxLayout>
#include <QLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

namespace {

// Draws a one-line label with its middle elided when the text is wider than the label.
class MiddleElision : public QObject {
public:
    using QObject::QObject;

protected:
    // Only paint events are taken; returning true stops the label's own painting, so the text is
    // not drawn twice. The cast relies on the filter sitting on a QLabel, as selectedName installs
    // it. The label's foreground colour and alignment are kept, and a name too wide for the
    // contents loses its middle while keeping its start and its end.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        auto* label = static_cast<QLabel*>(watched);
        QPainter painter(label);
        painter.setPen(label->palette().color(label->foregroundRole()));
        const QRect area = label->contentsRect();
        const QString shown = label->fontMetrics().elidedText(label->text(), Qt::ElideMiddle, area.width());
        painter.drawText(area, int(label->alignment()), shown);
        return true;
    }
};

// The tabs as one segmented bar over a pane without side borders, which leaves the narrow
// card room for the four tabs and a row of four 52-point layout buttons.
QString tabStyle() {
    // The five placeholders take, in order, the tab background, the ink for text, the line colour
    // for borders, then the soft and the full accent for the selected tab, whose %5 serves both
    // text and border. Dropping the left border of every tab but the first leaves one line between
    // neighbours, and only the two outer ends are rounded.
    return QStringLiteral(
               "QTabWidget::pane { border: none; }"
               "QTabBar::tab { background: %1; color: %2; border: 1px solid %3; padding: 4px 9px;"
               " margin-bottom: 6px; }"
               "QTabBar::tab:first { border-top-left-radius: 7px; border-bottom-left-radius: 7px; }"
               "QTabBar::tab:last { border-top-right-radius: 7px; border-bottom-right-radius: 7px; }"
               "QTabBar::tab:!first { border-left: none; }"
               "QTabBar::tab:selected { background: %4; color: %5; border-color: %5; }")
        .arg(Theme::fromHex(0xF0F4F2).name(), Theme::ink.name(), Theme::line.name(), Theme::accentSoft.name(),
             Theme::accent.name());
}

// Every item is stacked, but only those also in wide stretch across; the rest keep their own
// width.
QWidget* tabStack(const QList<QWidget*>& items, const QList<QWidget*>& wide) {
    QWidget* view = stack(items, true);
    for (QWidget* item : wide)
        fillWidth(item);
    return view;
}

// A tab's page: its stack pinned to the top with a small inset and free space below.
QWidget* tabPage(QWidget* content) {
    // The stretch after the content keeps it at the top whenever the page is taller than it, under
    // the tabs' fixed height.
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(3, 10, 3, 0);
    box->setSpacing(0);
    box->addWidget(content);
    box->addStretch(1);
    return page;
}

// The common fit pop-up is placed in this tab, though makeEqualControls connects its handler. The
// ready templates are included only when makeReadyTemplates returns a widget.
QWidget* printTab(WindowParts& parts) {
    DocumentControls& controls = parts.controls;
    controls.automaticLayoutButton = parts.button(
        QStringLiteral("Otomatik · Tamamı görünsün"),
        [parts] {
            // typedBox sends the common sizes typed and not yet applied along with the command,
            // and then the settings are shown again.
            parts.work.useAutomaticLayout(parts.typedBox());
            parts.showSettings();
        },
        true);
    QList<QWidget*> items = {controls.automaticLayoutButton};
    if (QWidget* templates = makeReadyTemplates(parts))
        items.append(templates);
    items += {controls.commonFit, controls.cutMarksBox, controls.fitSelectedEntirely};
    QCheckBox* cutMarks = controls.cutMarksBox;
    QObject::connect(cutMarks, &QCheckBox::clicked, &parts.window, [parts, cutMarks] {
        parts.work.setCutMarks(cutMarks->isChecked(), parts.typedBox());
        parts.showSettings();
    });
    QCheckBox* entirely = controls.fitSelectedEntirely;
    // This setting concerns the selected photo alone: no typed sizes go with it, and the settings
    // are not redrawn.
    QObject::connect(entirely, &QCheckBox::clicked, &parts.window,
                     [&work = parts.work, entirely] { work.setSelectedFitsEntirely(entirely->isChecked()); });
    return tabStack(items, {});
}

QWidget* layoutGrid(WindowParts& parts) {
    QList<QWidget*> rows;
    QList<QWidget*> row;
    // The twelve counts fill three rows of four exactly. Each fourth button closes a row into its
    // own stack with 5-point spacing.
    for (const qint64 n : {1, 2, 4, 5, 6, 8, 9, 12, 16, 20, 24, 36}) {
        auto* preset = new LayoutButton(n);
        QObject::connect(preset, &QAbstractButton::clicked, &parts.window, [parts, preset] {
            // count returns the number the button was made with.
            parts.work.layoutPreset(preset->count(), parts.typedBox());
            parts.showSettings();
        });
        // The fixed 52 by 54 size is what lets four buttons share a row in the narrow card.
        preset->setFixedSize(52, 54);
        parts.controls.layoutButtons.append(preset);
        row.append(preset);
        if (row.size() == 4) {
            QWidget* line = stack(row);
            line->layout()->setSpacing(5);
            rows.append(line);
            row.clear();
        }
    }
    QWidget* grid = stack(rows, true);
    grid->layout()->setSpacing(5);
    return grid;
}

QWidget* arrangeTab(WindowParts& parts) {
    const DocumentControls& controls = parts.controls;
    Work& work = parts.work;
    QWidget* perPage =
        stack({textLabel(QStringLiteral("Sayfada"), 12, QFont::Normal, Theme::muted), spacer(), controls.count});
    QWidget* spacing = stack({field(QStringLiteral("Kenar · mm"), controls.margin),
                              field(QStringLiteral("Ara · mm"), controls.gap)});
    equalWidths(spacing);
    // The grid, the button, the per-page row and the spacing row fill the width, while the title
    // placed in front keeps its own width.
    const QList<QWidget*> wide = {
        layoutGrid(parts),
        parts.button(
            QStringLiteral("Otomatik yerleştir"), [&work] { work.autoArrange(); }, true),
        perPage, spacing};
    return tabStack(QList<QWidget*>{textLabel(QStringLiteral("Sayfa düzeni"), 15, QFont::DemiBold)} + wide, wide);
}

QWidget* sizeTab(WindowParts& parts) {
    QList<QWidget*> items = {textLabel(QStringLiteral("Ortak fotoğraf ölçüsü"), 15, QFont::DemiBold)};
    QList<QWidget*> wide;
    // The equal-size panel is added only when a widget comes back.
    if (QWidget* equal = makeEqualControls(parts))
        wide.append(equal);
    return tabStack(items + wide, wide);
}

// The tag is read at the end of each edit rather than captured, so one handler serves both sides.
// The text is sent every time editing ends, changed or not.
void configureDimension(WindowParts& parts, QLineEdit* field, const QString& name) {
    field->setFont(Theme::font(12, QFont::Medium));
    field->setAccessibleName(name);
    // The field's "tag" says which side it sizes.
    QObject::connect(field, &QLineEdit::editingFinished, &parts.window, [&work = parts.work, field] {
        work.setDimension(field->property("tag").toInt(), field->text());
    });
}

QWidget* zoomRow(WindowParts& parts) {
    Work& work = parts.work;
    setLabelLook(parts.controls.zoomValue, 21, QFont::DemiBold, Theme::accent);
    // The spacers on both sides centre the percentage between the minus and plus buttons.
    return stack({parts.button(
                      QStringLiteral("−"), [&work] { work.zoomOut(); }, true),
                  spacer(), parts.controls.zoomValue, spacer(),
                  parts.button(
                      QStringLiteral("＋"), [&work] { work.zoomIn(); }, true)});
}

QWidget* sizeRow(WindowParts& parts) {
    const DocumentControls& controls = parts.controls;
    configureDimension(parts, controls.widthField, QStringLiteral("Fotoğraf eni, milimetre"));
    configureDimension(parts, controls.heightField, QStringLiteral("Fotoğraf boyu, milimetre"));
    QWidget* row = stack({field(QStringLiteral("En · mm"), controls.widthField),
                          field(QStringLiteral("Boy · mm"), controls.heightField)});
    equalWidths(row);
    return row;
}

QWidget* turnRow(WindowParts& parts) {
    Work& work = parts.work;
    QWidget* row = stack({parts.button(
                              QStringLiteral("↻ 90°"), [&work] { work.rotatePhoto(); }, true),
                          parts.button(
                              QStringLiteral("Sıfırla"), [&work] { work.resetZoom(); }, true)});
    // The two buttons are given the same width.
    equalWidths(row);
    return row;
}

// The slider's percent becomes a factor, so 150 gives 1.5. With tracking on, each value the handle
// passes is sent at once, and the press and release mark out the gesture.
QSlider* zoomSlider(WindowParts& parts) {
    Work& work = parts.work;
    QSlider* slider = parts.controls.zoomSlider;
    slider->setAccessibleName(QStringLiteral("Seçili fotoğrafın baskı boyutu, yüzde"));
    slider->setTracking(true);
    QObject::connect(slider, &QSlider::valueChanged, &parts.window,
                     [&work, slider] { work.setZoom(slider->value() / 100.0); });
    // A drag of the handle is one zoom step however many values it passes.
    QObject::connect(slider, &QSlider::sliderPressed, &parts.window, [&work] { work.beginZoomGesture(); });
    QObject::connect(slider, &QSlider::sliderReleased, &parts.window, [&work] { work.endZoomGesture(); });
    return slider;
}

QLabel* selectedName(const DocumentControls& controls) {
    QLabel* name = controls.selectedName;
    setLabelLook(name, 12, QFont::Medium, Theme::muted);
    name->setWordWrap(false);
    // An ignored horizontal policy keeps a long name from widening the card; the elision filter
    // paints the part that fits.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The filter is a child of the label, so it is deleted with it.
    name->installEventFilter(new MiddleElision(name));
    return name;
}

QWidget* photoTab(WindowParts& parts) {
    const DocumentControls& controls = parts.controls;
    setLabelLook(controls.physicalSize, 11, QFont::Normal, Theme::muted);
    QLabel* hint =
        textLabel(QStringLiteral("Fotoğrafın kenar ve köşelerinden boyutlandır, içinden tutup taşı. "
                                 "Eşit ölçüde “Kutuyu doldursun” kenarları kırpar."),
                  11, QFont::Normal, Theme::muted);
    hint->setWordWrap(true);
    QWidget* title = textLabel(QStringLiteral("Seçili fotoğraf"), 15, QFont::DemiBold);
    const QList<QWidget*> items = {
        title,          selectedName(controls), controls.fit,   zoomRow(parts), zoomSlider(parts),
        sizeRow(parts), controls.physicalSize,  turnRow(parts), hint};
    // Every item except the title and the physical-size label fills the width; removeOne takes out
    // the first match of each.
    QList<QWidget*> wide = items;
    wide.removeOne(title);
    wide.removeOne(controls.physicalSize);
    return tabStack(items, wide);
}

// The pages are built in tab order, so printTab places the common fit pop-up before sizeTab,
// through makeEqualControls, connects its handler.
QTabWidget* makeToolTabs(WindowParts& parts) {
    QTabWidget* tabs = parts.controls.toolTabs;
    tabs->setTabPosition(QTabWidget::North);
    tabs->setStyleSheet(tabStyle());
    const QList<std::pair<QString, QWidget*>> pages = {{QStringLiteral("Baskı"), printTab(parts)},
                                                       {QStringLiteral("Düzen"), arrangeTab(parts)},
                                                       {QStringLiteral("Ölçü"), sizeTab(parts)},
                                                       {QStringLiteral("Fotoğraf"), photoTab(parts)}};
    for (const auto& [title, content] : pages) {
        // The data of each tab is its Turkish title, so code can find the tab by that title
        // whatever its label shows.
        const int index = tabs->addTab(tabPage(content), title);
        // The Turkish title names the tab even when its label is translated.
        tabs->tabBar()->setTabData(index, title);
        // The page's object name is the same Turkish title.
        tabs->widget(index)->setObjectName(title);
    }
    // The height stays 410 on every tab; tabPage's stretch takes up the room a short page leaves.
    tabs->setFixedHeight(410);
    // The pane draws no side borders, but the style still asks room for them.
    int widest = tabs->tabBar()->minimumSizeHint().width();
    // The minimum width is the widest of the tab bar's hint and each page's own hint, taken in
    // place of the widget's hint, which includes the border room.
    for (int i = 0; i < tabs->count(); ++i)
        widest = std::max(widest, tabs->widget(i)->minimumSizeHint().width());
    tabs->setMinimumWidth(widest);
    return tabs;
}

QWidget* paperRow(const DocumentControls& controls) {
    // The spacer pushes the landscape box to the right end, away from the paper pop-up.
    return stack({controls.paper, spacer(), controls.landscape});
}

} // namespace

// The title, the paper row and the tabs are stacked with 8-point spacing. The stack is scrolled by
// the pane kept in inspectorPane, inside a card fixed at 262 wide. Only the paper row and the tabs
// fill the width.
QWidget* inspectorCard(WindowParts& parts) {
    const QList<QWidget*> wide = {paperRow(parts.controls), makeToolTabs(parts)};
    QWidget* content =
        tabStack(QList<QWidget*>{textLabel(QStringLiteral("Sayfa düzeni"), 17, QFont::DemiBold)} + wide, wide);
    content->layout()->setSpacing(8);
    parts.controls.inspectorPane = inspectorScroll(content);
    auto* card = new Card(parts.controls.inspectorPane);
    // The scroller's gutter takes the card's right inset, so the content keeps the full width.
    card->layout()->setContentsMargins(16, 16, 16 - scrollerGutter, 16);
    card->setFixedWidth(262);
    return card;
}
