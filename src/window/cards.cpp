// The photo library and the page preview cards of a work's window.
#include "editor/pagecanvas.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "look/buttons.h"
#include "look/controls.h"
#include "look/stacks.h"
#include "look/theme.h"
#include "platform/accessibilitysettings.h"
#include "window/documentwindow.h"
#include "window/windowparts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>

namespace {

// Clips the page view to a rounded rectangle of radius 14 whenever its size changes.
class RoundedClip : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* view = static_cast<QWidget*>(watched);
            QPainterPath outline;
            outline.addRoundedRect(QRectF(view->rect()), 14, 14);
            view->setMask(QRegion(outline.toFillPolygon().toPolygon()));
        }
        return false;
    }
};

// A plain-text label that asks for the width of its text on one line and wraps only where it
// gets less; a wrapping label on its own would ask for a narrow column of several lines.
class OneLineFirst : public QLabel {
public:
    OneLineFirst() {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    QSize sizeHint() const override {
        const QSize line = fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, text()).size();
        const QMargins margins = contentsMargins();
        return line + QSize(margins.left() + margins.right() + 2 * margin(),
                            margins.top() + margins.bottom() + 2 * margin());
    }
};

QWidget* verticalStack(const QList<QWidget*>& views, int spacing) {
    QWidget* view = stack(views, true);
    view->layout()->setSpacing(spacing);
    return view;
}

void setStretch(QWidget* item, int stretch) {
    auto* box = static_cast<QBoxLayout*>(item->parentWidget()->layout());
    box->setStretchFactor(item, stretch);
}

QWidget* titleRow(const QString& title, QLabel* info) {
    return stack({textLabel(title, 17, QFont::DemiBold, Theme::ink), spacer(), info});
}

void configureTable(QListView* table) {
    table->setFrameShape(QFrame::NoFrame);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setUniformItemSizes(true);
    // Rows come 4 apart; each row is 70 high and draws its own selection.
    table->setSpacing(4);
    table->setAutoFillBackground(false);
    table->viewport()->setAutoFillBackground(false);
    table->setMinimumHeight(120);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QWidget* orderBlock(WindowParts& parts) {
    Work& work = parts.work;
    QWidget* arrows = stack({parts.button(
                                 QStringLiteral("↑"), [&work] { work.moveUp(); }, true),
                             parts.button(
                                 QStringLiteral("↓"), [&work] { work.moveDown(); }, true)});
    equalWidths(arrows);
    ActionButton* remove = parts.button(
        QStringLiteral("Seçili fotoğrafı kaldır"), [&work] { work.removePhoto(); }, true);
    // The layout check finds the remove button by this name.
    remove->setObjectName(QStringLiteral("library-remove"));
    QWidget* block = verticalStack({arrows, remove}, 6);
    fillWidth(arrows);
    fillWidth(remove);
    return block;
}

// A settings program that cannot be opened says so, as a button that does nothing would not.
void openAccessibilitySettings(Work& work) {
    const accessibilitysettings::Opening opening = accessibilitysettings::open();
    if (opening.program.isEmpty())
        work.setStatus(QStringLiteral(
            "Erişilebilirlik ayarları açılamadı: bu masaüstü için bilinen bir ayar programı bulunamadı."));
    else if (!opening.started)
        work.setStatus(QStringLiteral("Erişilebilirlik ayarları açılamadı: ") + opening.program +
                       QStringLiteral(" başlatılamadı."));
}

QWidget* libraryContent(WindowParts& parts) {
    DocumentControls& controls = parts.controls;
    WorkImports& imports = parts.window.imports();
    setLabelLook(controls.galleryCount, 12, QFont::DemiBold, Theme::accent);
    ActionButton* choose = parts.button(
        QStringLiteral("＋ Fotoğraf seç"), [&imports] { imports.addFiles(); }, true);
    choose->setPrimary(true);
    configureTable(controls.table);
    const QList<QWidget*> wide = {
        titleRow(QStringLiteral("Fotoğraflar"), controls.galleryCount),
        choose,
        parts.button(
            QStringLiteral("Fotoğraf ekle"), [&imports] { imports.appendFiles(); }, true),
        parts.button(
            QStringLiteral("Fotoğraf yapıştır · Ctrl+V"), [&imports] { imports.pastePhoto(); }, true),
        // The desktop's accessibility settings, where the accessibility bus is switched on.
        parts.button(
            QStringLiteral("WhatsApp kısayol izni…"),
            [&work = parts.work] { openAccessibilitySettings(work); }, true),
        controls.table,
        orderBlock(parts)};
    QWidget* content =
        verticalStack(wide + QList<QWidget*>{textLabel(QStringLiteral("WhatsApp: Ctrl + Shift + Y"), 11,
                                                       QFont::Normal, Theme::muted)},
                      14);
    for (QWidget* item : wide)
        fillWidth(item);
    setStretch(controls.table, 1);
    return content;
}

QWidget* pageRow(WindowParts& parts) {
    Work& work = parts.work;
    setLabelLook(parts.controls.pageLabel, 12, QFont::Medium, Theme::ink);
    // A narrow card wraps the hint rather than squeezing the page buttons or cutting the hint.
    QLabel* hint = new OneLineFirst;
    setLabelLook(hint, 11, QFont::Normal, Theme::muted);
    hint->setText(QStringLiteral("Tut → taşı. Kenarından çek → boyutlandır."));
    ActionButton* previous = parts.button(
        QStringLiteral("‹"), [&work] { work.previousPage(); }, false);
    ActionButton* next = parts.button(
        QStringLiteral("›"), [&work] { work.nextPage(); }, false);
    // The row's centred items would otherwise give up width to the hint, down to nothing.
    for (ActionButton* button : {previous, next})
        button->setMinimumWidth(button->sizeHint().width());
    return stack({previous, parts.controls.pageLabel, next, spacer(), hint});
}

QWidget* previewContent(WindowParts& parts) {
    setLabelLook(parts.controls.sheetInfo, 12, QFont::Normal, Theme::muted);
    PageCanvas* canvas = parts.controls.preview;
    canvas->owner = &parts.work;
    canvas->setMinimumHeight(190);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvas->installEventFilter(new RoundedClip(canvas));
    const QList<QWidget*> items = {titleRow(QStringLiteral("Sayfa önizlemesi"), parts.controls.sheetInfo),
                                   canvas, pageRow(parts)};
    QWidget* content = verticalStack(items, 14);
    for (QWidget* item : items)
        fillWidth(item);
    setStretch(canvas, 1);
    return content;
}

// A library a few points too tall for its card first takes some of the card's bottom inset, so a
// screen just short of the window's minimum shows no scroller for the last points; shorter still,
// the gaps between its items close up, so the photo list still starts inside the card.
class BottomInsetGiver : public QObject {
public:
    BottomInsetGiver(QWidget* card, QWidget* content) : QObject(card), m_content(content) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* card = static_cast<QWidget*>(watched);
            QLayout* items = m_content->layout();
            const int gaps = std::max(items->count() - 1, 1);
            const int need = m_content->minimumSizeHint().height() + gaps * (itemSpacing - items->spacing()) +
                             2 * cardInset;
            const int given = std::clamp(need - card->height(), 0, cardInset - smallestInset);
            const QMargins margins = card->layout()->contentsMargins();
            card->layout()->setContentsMargins(margins.left(), margins.top(), margins.right(), cardInset - given);
            const int closed = std::clamp((need - given - card->height() + gaps - 1) / gaps, 0,
                                          itemSpacing - smallestSpacing);
            items->setSpacing(itemSpacing - closed);
        }
        return false;
    }

private:
    static constexpr int cardInset = 16;
    static constexpr int smallestInset = 4;
    static constexpr int itemSpacing = 14;
    static constexpr int smallestSpacing = 4;
    QWidget* m_content;
};

// A card whose content scrolls only on a screen too short for it (see DocumentWindow::build);
// its scroller, like the inspector's, lies in the card's right inset.
QWidget* scrollingCard(QWidget* content, const QString& name) {
    QScrollArea* scroll = inspectorScroll(content, nullptr, true);
    scroll->setObjectName(name);
    scroll->setMinimumHeight(content->minimumSizeHint().height());
    auto* card = new Card(scroll);
    card->layout()->setContentsMargins(16, 16, 16 - scrollerGutter, 16);
    return card;
}

} // namespace

QWidget* libraryCard(WindowParts& parts) {
    QWidget* content = libraryContent(parts);
    QWidget* card = scrollingCard(content, QStringLiteral("library-scroll"));
    card->setFixedWidth(252);
    card->installEventFilter(new BottomInsetGiver(card, content));
    return card;
}

QWidget* previewCard(WindowParts& parts) {
    // Rather than letting the page run under its row of page buttons.
    return scrollingCard(previewContent(parts), QStringLiteral("preview-scroll"));
}
