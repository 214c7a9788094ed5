// The photo library and the page preview cards of a work's window.
#include "editor/controller.h"
#include "editor/pagecanvas.h"
#include "look/buttons.h"
#include "look/controls.h"
#include "look/stacks.h"
#include "look/theme.h"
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

QWidget* verticalStack(Controller& work, const QList<QWidget*>& views, int spacing) {
    QWidget* view = work.stack(views, true);
    view->layout()->setSpacing(spacing);
    return view;
}

void setStretch(QWidget* item, int stretch) {
    auto* box = static_cast<QBoxLayout*>(item->parentWidget()->layout());
    box->setStretchFactor(item, stretch);
}

QWidget* titleRow(Controller& work, const QString& title, QLabel* info) {
    return work.stack({textLabel(title, 17, QFont::DemiBold, Theme::ink), spacer(), info});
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

QWidget* orderBlock(Controller& work) {
    QWidget* arrows = work.stack({work.button(
                                      QStringLiteral("↑"), [&work] { work.moveUp(); }, true),
                                  work.button(
                                      QStringLiteral("↓"), [&work] { work.moveDown(); }, true)});
    equalWidths(arrows);
    ActionButton* remove = work.button(
        QStringLiteral("Seçili fotoğrafı kaldır"), [&work] { work.removePhoto(); }, true);
    // The layout check finds the remove button by this name.
    remove->setObjectName(QStringLiteral("library-remove"));
    QWidget* block = verticalStack(work, {arrows, remove}, 6);
    fillWidth(arrows);
    fillWidth(remove);
    return block;
}

QWidget* libraryContent(Controller& work) {
    setLabelLook(work.galleryCount, 12, QFont::DemiBold, Theme::accent);
    ActionButton* choose = work.button(
        QStringLiteral("＋ Fotoğraf seç"), [&work] { work.addFiles(); }, true);
    choose->setPrimary(true);
    configureTable(work.table);
    const QList<QWidget*> wide = {
        titleRow(work, QStringLiteral("Fotoğraflar"), work.galleryCount),
        choose,
        work.button(
            QStringLiteral("Fotoğraf ekle"), [&work] { work.appendFiles(); }, true),
        work.button(
            QStringLiteral("Fotoğraf yapıştır · Ctrl+V"), [&work] { work.pastePhoto(); }, true),
        work.button(
            QStringLiteral("WhatsApp kısayol izni…"), [&work] { work.openWhatsAppAccess(); }, true),
        work.table,
        orderBlock(work)};
    QWidget* content =
        verticalStack(work,
                      wide + QList<QWidget*>{textLabel(QStringLiteral("WhatsApp: Ctrl + Shift + Y"), 11,
                                                       QFont::Normal, Theme::muted)},
                      14);
    for (QWidget* item : wide)
        fillWidth(item);
    setStretch(work.table, 1);
    return content;
}

QWidget* pageRow(Controller& work) {
    setLabelLook(work.pageLabel, 12, QFont::Medium, Theme::ink);
    return work.stack({work.button(
                           QStringLiteral("‹"), [&work] { work.previousPage(); }, false),
                       work.pageLabel,
                       work.button(
                           QStringLiteral("›"), [&work] { work.nextPage(); }, false),
                       spacer(),
                       textLabel(QStringLiteral("Tut → taşı. Kenarından çek → boyutlandır."), 11,
                                 QFont::Normal, Theme::muted)});
}

QWidget* previewContent(Controller& work) {
    setLabelLook(work.sheetInfo, 12, QFont::Normal, Theme::muted);
    PageCanvas* canvas = work.preview;
    canvas->owner = &work;
    canvas->setMinimumHeight(190);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvas->installEventFilter(new RoundedClip(canvas));
    const QList<QWidget*> items = {titleRow(work, QStringLiteral("Sayfa önizlemesi"), work.sheetInfo), canvas,
                                   pageRow(work)};
    QWidget* content = verticalStack(work, items, 14);
    for (QWidget* item : items)
        fillWidth(item);
    setStretch(canvas, 1);
    return content;
}

// A library a few points too tall for its card first takes some of the card's bottom inset, so a
// screen just short of the window's minimum shows no scroller for the last points.
class BottomInsetGiver : public QObject {
public:
    BottomInsetGiver(QWidget* card, QWidget* content) : QObject(card), mContent(content) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* card = static_cast<QWidget*>(watched);
            const int need = mContent->minimumSizeHint().height() + 2 * cardInset;
            const int given = std::clamp(need - card->height(), 0, cardInset - smallestInset);
            const QMargins margins = card->layout()->contentsMargins();
            card->layout()->setContentsMargins(margins.left(), margins.top(), margins.right(), cardInset - given);
        }
        return false;
    }

private:
    static constexpr int cardInset = 16;
    static constexpr int smallestInset = 4;
    QWidget* mContent;
};

} // namespace

QWidget* libraryCard(Controller& work) {
    // The library scrolls only on a screen too short for it (see buildWindow); its scroller, like
    // the inspector's, lies in the card's right inset.
    QWidget* content = libraryContent(work);
    QScrollArea* scroll = inspectorScroll(content, nullptr, true);
    scroll->setObjectName(QStringLiteral("library-scroll"));
    scroll->setMinimumHeight(content->minimumSizeHint().height());
    auto* card = new Card(scroll);
    card->layout()->setContentsMargins(16, 16, 16 - scrollerGutter, 16);
    card->setFixedWidth(252);
    card->installEventFilter(new BottomInsetGiver(card, content));
    return card;
}

QWidget* previewCard(Controller& work) {
    return new Card(previewContent(work));
}
