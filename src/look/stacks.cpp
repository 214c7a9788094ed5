// Stacks and the small helpers that adjust their items.
#include "look/stacks.h"

#include "look/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <algorithm>

namespace {

// A stack whose items may be made equally wide. Such items ignore their own widths in the
// layout, so they shrink together; the stack still asks for room to show the widest at full
// width in each place.
class StackView : public QWidget {
public:
    bool equalItems = false;

    QSize sizeHint() const override {
        const QSize natural = QWidget::sizeHint();
        auto* box = static_cast<QBoxLayout*>(layout());
        if (!equalItems || box->count() == 0)
            return natural;
        int widest = 0;
        for (int i = 0; i < box->count(); ++i) {
            if (const QWidget* item = box->itemAt(i)->widget())
                widest = std::max(widest, item->sizeHint().width());
        }
        const QMargins margins = box->contentsMargins();
        const int count = box->count();
        return {count * widest + (count - 1) * box->spacing() + margins.left() + margins.right(),
                natural.height()};
    }
};

QBoxLayout* boxOf(QWidget* stack) {
    return stack ? qobject_cast<QBoxLayout*>(stack->layout()) : nullptr;
}

} // namespace

QWidget* makeStack(const QList<QWidget*>& views, bool vertical) {
    auto* view = new StackView;
    auto* box = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    // Vertical stacks are leading-aligned, horizontal ones centred vertically.
    const Qt::Alignment alignment = vertical ? Qt::AlignLeft : Qt::AlignVCenter;
    for (QWidget* item : views)
        box->addWidget(item, 0, alignment);
    return view;
}

void setStackSpacing(QWidget* stack, int spacing) {
    if (QBoxLayout* box = boxOf(stack))
        box->setSpacing(spacing);
}

QWidget* spacer() {
    auto* view = new QWidget;
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    view->setMinimumWidth(0);
    return view;
}

void fillWidth(QWidget* item) {
    if (QBoxLayout* box = boxOf(item ? item->parentWidget() : nullptr))
        box->setAlignment(item, Qt::Alignment());
}

void equalWidths(QWidget* stack) {
    auto* view = dynamic_cast<StackView*>(stack);
    QBoxLayout* box = boxOf(view);
    if (!box)
        return;
    view->equalItems = true;
    // Equal stretch alone would still start from each item's own width.
    for (int i = 0; i < box->count(); ++i) {
        QWidget* item = box->itemAt(i)->widget();
        if (!item)
            continue;
        QSizePolicy policy = item->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        item->setSizePolicy(policy);
        box->setStretch(i, 1);
        box->setAlignment(item, Qt::AlignVCenter);
    }
    view->updateGeometry();
}

void setLabelLook(QLabel* label, int size, QFont::Weight weight, const QColor& colour) {
    label->setFont(Theme::font(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
