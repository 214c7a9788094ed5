// The stacks, buttons and captioned fields the window and its panels are built from.
#include "window/documentwindow.h"
#include "look/buttons.h"
#include "look/stacks.h"
#include "look/theme.h"
#include "window/windowparts.h"

#include <QLabel>

QWidget* stack(const QList<QWidget*>& views, bool vertical) {
    return makeStack(views, vertical);
}

ActionButton* WindowParts::button(const QString& title, std::function<void()> action, bool edit) {
    auto* made = new ActionButton(title);
    // Natural width where there is room; in the narrow inspector a long title may be cut
    // rather than push the panel wider than its card.
    made->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QObject::connect(made, &QAbstractButton::clicked, &window, [action = std::move(action)] { action(); });
    if (edit)
        controls.editButtons.append(made);
    return made;
}

QWidget* field(const QString& caption, QWidget* control) {
    QWidget* view = stack({textLabel(caption, 11, QFont::Medium, Theme::muted), control}, true);
    setStackSpacing(view, 5);
    // The control takes the field's width, so fields side by side line up.
    fillWidth(control);
    return view;
}
