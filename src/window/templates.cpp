// Ready templates: page settings for the usual print jobs in one click, and the mark on the
// template that the present settings match.
#include "editor/work.h"
#include "look/buttons.h"
#include "look/stacks.h"
#include "window/documentwindow.h"
#include "window/windowparts.h"

// The passport template asks for its size and number first.
static constexpr qint64 portraitTemplate = 7;

QWidget* makeReadyTemplates(WindowParts& parts) {
    QList<QWidget*> rows;
    QList<QWidget*> pair;
    const QStringList& titles = Work::readyTemplateTitles();
    for (qsizetype tag = 0; tag < titles.size(); ++tag) {
        ActionButton* made = parts.button(
            titles.at(tag),
            [parts, tag] {
                if (parts.work.busy)
                    return;
                if (tag == portraitTemplate)
                    portraitDialog(parts.work);
                else
                    parts.work.readyTemplate(tag);
                parts.showSettings();
            },
            true);
        made->setProperty("tag", qint64(tag));
        made->setLayoutIcon(0);
        parts.controls.readyButtons.append(made);
        pair.append(made);
        if (pair.size() == 2) {
            QWidget* row = stack(pair);
            equalWidths(row);
            rows.append(row);
            pair.clear();
        }
    }
    QWidget* block = stack(rows, true);
    for (QWidget* row : std::as_const(rows))
        fillWidth(row);
    return block;
}

void syncReadyButtons(const Work& work, const DocumentControls& controls) {
    if (controls.automaticLayoutButton)
        controls.automaticLayoutButton->setChosen(work.automaticLayout);
    const std::optional<qint64> result = work.matchingTemplate();
    // Template buttons carry their index as the "tag" property.
    for (ActionButton* button : controls.readyButtons)
        button->setChosen(result && button->property("tag").toLongLong() == *result);
}
