// The inspector card of a work's window: the paper row and the four tool tabs.
#include "editor/controller.h"
#include "look/buttons.h"
#include "look/controls.h"
#include "look/stacks.h"
#include "look/theme.h"
#include "window/windowparts.h"

#include <QBoxLayout>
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

QWidget* tabStack(Controller& work, const QList<QWidget*>& items, const QList<QWidget*>& wide) {
    QWidget* view = work.stack(items, true);
    for (QWidget* item : wide)
        fillWidth(item);
    return view;
}

// A tab's page: its stack pinned to the top with a small inset and free space below.
QWidget* tabPage(QWidget* content) {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(3, 10, 3, 0);
    box->setSpacing(0);
    box->addWidget(content);
    box->addStretch(1);
    return page;
}

QWidget* printTab(Controller& work) {
    work.automaticLayoutButton = work.button(
        QStringLiteral("Otomatik · Tamamı görünsün"), [&work] { work.useAutomaticLayout(); }, true);
    QList<QWidget*> items = {work.automaticLayoutButton};
    if (QWidget* templates = work.makeReadyTemplates())
        items.append(templates);
    items += {work.commonFit, work.cutMarksBox, work.fitSelectedEntirely};
    QObject::connect(work.cutMarksBox, &QCheckBox::clicked, &work, [&work] { work.toggleCutMarks(); });
    QObject::connect(work.fitSelectedEntirely, &QCheckBox::clicked, &work,
                     [&work] { work.toggleSelectedCrop(); });
    return tabStack(work, items, {});
}

QWidget* layoutGrid(Controller& work) {
    QList<QWidget*> rows;
    QList<QWidget*> row;
    for (const qint64 n : {1, 2, 4, 5, 6, 8, 9, 12, 16, 20, 24, 36}) {
        auto* preset = new LayoutButton(n);
        QObject::connect(preset, &QAbstractButton::clicked, &work,
                         [&work, preset] { work.layoutPreset(preset); });
        preset->setFixedSize(52, 54);
        work.layoutButtons.append(preset);
        row.append(preset);
        if (row.size() == 4) {
            QWidget* line = work.stack(row);
            line->layout()->setSpacing(5);
            rows.append(line);
            row.clear();
        }
    }
    QWidget* grid = work.stack(rows, true);
    grid->layout()->setSpacing(5);
    return grid;
}

QWidget* arrangeTab(Controller& work) {
    QWidget* perPage = work.stack(
        {textLabel(QStringLiteral("Sayfada"), 12, QFont::Normal, Theme::muted), spacer(), work.count});
    QWidget* spacing = work.stack({work.field(QStringLiteral("Kenar · mm"), work.margin),
                                   work.field(QStringLiteral("Ara · mm"), work.gap)});
    equalWidths(spacing);
    const QList<QWidget*> wide = {
        layoutGrid(work),
        work.button(
            QStringLiteral("Otomatik yerleştir"), [&work] { work.autoArrange(); }, true),
        perPage, spacing};
    return tabStack(
        work, QList<QWidget*>{textLabel(QStringLiteral("Sayfa düzeni"), 15, QFont::DemiBold)} + wide, wide);
}

QWidget* sizeTab(Controller& work) {
    QList<QWidget*> items = {textLabel(QStringLiteral("Ortak fotoğraf ölçüsü"), 15, QFont::DemiBold)};
    QList<QWidget*> wide;
    if (QWidget* equal = work.makeEqualControls())
        wide.append(equal);
    return tabStack(work, items + wide, wide);
}

void configureDimension(Controller& work, QLineEdit* field, const QString& name) {
    field->setFont(Theme::font(12, QFont::Medium));
    field->setAccessibleName(name);
    QObject::connect(field, &QLineEdit::editingFinished, &work,
                     [&work, field] { work.dimensionChanged(field); });
}

QWidget* zoomRow(Controller& work) {
    setLabelLook(work.zoomValue, 21, QFont::DemiBold, Theme::accent);
    return work.stack({work.button(
                           QStringLiteral("−"), [&work] { work.zoomOut(); }, true),
                       spacer(), work.zoomValue, spacer(),
                       work.button(
                           QStringLiteral("＋"), [&work] { work.zoomIn(); }, true)});
}

QWidget* sizeRow(Controller& work) {
    configureDimension(work, work.widthField, QStringLiteral("Fotoğraf eni, milimetre"));
    configureDimension(work, work.heightField, QStringLiteral("Fotoğraf boyu, milimetre"));
    QWidget* row = work.stack({work.field(QStringLiteral("En · mm"), work.widthField),
                               work.field(QStringLiteral("Boy · mm"), work.heightField)});
    equalWidths(row);
    return row;
}

QWidget* turnRow(Controller& work) {
    QWidget* row = work.stack({work.button(
                                   QStringLiteral("↻ 90°"), [&work] { work.rotatePhoto(); }, true),
                               work.button(
                                   QStringLiteral("Sıfırla"), [&work] { work.resetZoom(); }, true)});
    equalWidths(row);
    return row;
}

QSlider* zoomSlider(Controller& work) {
    QSlider* slider = work.zoomSlider;
    slider->setAccessibleName(QStringLiteral("Seçili fotoğrafın baskı boyutu, yüzde"));
    slider->setTracking(true);
    QObject::connect(slider, &QSlider::valueChanged, &work, [&work] { work.zoomChanged(); });
    // A drag of the handle is one zoom step however many values it passes.
    QObject::connect(slider, &QSlider::sliderPressed, &work, [&work] { work.beginZoomGesture(); });
    QObject::connect(slider, &QSlider::sliderReleased, &work, [&work] { work.endZoomGesture(); });
    return slider;
}

QLabel* selectedName(Controller& work) {
    QLabel* name = work.selectedName;
    setLabelLook(name, 12, QFont::Medium, Theme::muted);
    name->setWordWrap(false);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->installEventFilter(new MiddleElision(name));
    return name;
}

QWidget* photoTab(Controller& work) {
    setLabelLook(work.physicalSize, 11, QFont::Normal, Theme::muted);
    QLabel* hint =
        textLabel(QStringLiteral("Fotoğrafın kenar ve köşelerinden boyutlandır, içinden tutup taşı. "
                                 "Eşit ölçüde “Kutuyu doldursun” kenarları kırpar."),
                  11, QFont::Normal, Theme::muted);
    hint->setWordWrap(true);
    QWidget* title = textLabel(QStringLiteral("Seçili fotoğraf"), 15, QFont::DemiBold);
    const QList<QWidget*> items = {
        title,         selectedName(work), work.fit,      zoomRow(work), zoomSlider(work),
        sizeRow(work), work.physicalSize,  turnRow(work), hint};
    QList<QWidget*> wide = items;
    wide.removeOne(title);
    wide.removeOne(work.physicalSize);
    return tabStack(work, items, wide);
}

QTabWidget* makeToolTabs(Controller& work) {
    QTabWidget* tabs = work.toolTabs;
    tabs->setTabPosition(QTabWidget::North);
    tabs->setStyleSheet(tabStyle());
    const QList<std::pair<QString, QWidget*>> pages = {{QStringLiteral("Baskı"), printTab(work)},
                                                       {QStringLiteral("Düzen"), arrangeTab(work)},
                                                       {QStringLiteral("Ölçü"), sizeTab(work)},
                                                       {QStringLiteral("Fotoğraf"), photoTab(work)}};
    for (const auto& [title, content] : pages) {
        const int index = tabs->addTab(tabPage(content), title);
        // The Turkish title names the tab even when its label is translated.
        tabs->tabBar()->setTabData(index, title);
        tabs->widget(index)->setObjectName(title);
    }
    tabs->setFixedHeight(410);
    // The pane draws no side borders, but the style still asks room for them.
    int widest = tabs->tabBar()->minimumSizeHint().width();
    for (int i = 0; i < tabs->count(); ++i)
        widest = std::max(widest, tabs->widget(i)->minimumSizeHint().width());
    tabs->setMinimumWidth(widest);
    return tabs;
}

QWidget* paperRow(Controller& work) {
    return work.stack({work.paper, spacer(), work.landscape});
}

} // namespace

QWidget* inspectorCard(Controller& work) {
    const QList<QWidget*> wide = {paperRow(work), makeToolTabs(work)};
    QWidget* content = tabStack(
        work, QList<QWidget*>{textLabel(QStringLiteral("Sayfa düzeni"), 17, QFont::DemiBold)} + wide, wide);
    content->layout()->setSpacing(8);
    work.inspectorPane = inspectorScroll(content);
    auto* card = new Card(work.inspectorPane);
    card->setFixedWidth(262);
    return card;
}
