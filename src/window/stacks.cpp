// The stacks, buttons and captioned fields the window and its panels are built from.
#include "window/stacks.h"

#include "editor/controller.h"
#include "window/buttons.h"
#include "window/theme.h"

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

QWidget* Controller::stack(const QList<QWidget*>& views, bool vertical) {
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

ActionButton* Controller::button(const QString& title, std::function<void()> action, bool edit) {
    auto* made = new ActionButton(title);
    // Natural width where there is room; in the narrow inspector a long title may be cut
    // rather than push the panel wider than its card.
    made->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(made, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    if (edit)
        editButtons.append(made);
    return made;
}

QWidget* Controller::field(const QString& caption, QWidget* control) {
    QWidget* view = stack({textLabel(caption, 11, QFont::Medium, Theme::muted), control}, true);
    boxOf(view)->setSpacing(5);
    // The control takes the field's width, so fields side by side line up.
    fillWidth(control);
    return view;
}
