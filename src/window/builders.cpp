// The stacks, buttons and captioned fields the window and its panels are built from.
#include "editor/controller.h"
#include "look/buttons.h"
#include "look/stacks.h"
#include "look/theme.h"

#include <QLabel>

QWidget* Controller::stack(const QList<QWidget*>& views, bool vertical) {
    return makeStack(views, vertical);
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
    setStackSpacing(view, 5);
    // The control takes the field's width, so fields side by side line up.
    fillWidth(control);
    return view;
}
