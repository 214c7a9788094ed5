#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ActionButton;
class DocumentWindow;
class QWidget;
class Work;
struct DocumentControls;
struct TypedBox;

// What the rows and cards of a work's window are built from: the window, its work and the
// controls it owns. `showSettings` puts the work's settings back into the controls after a
// control's command, so a refused choice does not stay shown. `typedBox` hands over the common
// sizes typed but not yet applied, for another settings control's command to take in its step.
struct WindowParts {
    DocumentWindow& window;
    Work& work;
    DocumentControls& controls;
    std::function<void()> showSettings;
    std::function<std::optional<TypedBox>()> typedBox;

    // A button running `action`; an editing one is switched off while the work is busy.
    ActionButton* button(const QString& title, std::function<void()> action, bool edit);
};

// The stacks and captioned fields the window and its panels are built from.
QWidget* stack(const QList<QWidget*>& views, bool vertical = false);
QWidget* field(const QString& caption, QWidget* control);

// The rows and cards of a work's window, each built from the window's own controls.
QWidget* headerRow(WindowParts& parts);
QWidget* workBar(WindowParts& parts);
QWidget* libraryCard(WindowParts& parts);
QWidget* previewCard(WindowParts& parts);
QWidget* inspectorCard(WindowParts& parts);
QWidget* statusRow(WindowParts& parts);

// The choices of the settings pop-ups and the actions of the settings controls.
void configureSettings(WindowParts& parts);
// The equal-size panel and the ready templates of the print tab.
QWidget* makeEqualControls(WindowParts& parts);
QWidget* makeReadyTemplates(WindowParts& parts);
// Asks for the passport photos' size and number, then prepares them in the work.
void portraitDialog(Work& work);

// Keeping controls in step with the work.
void syncEqualControls(const Work& work, const DocumentControls& controls);
void syncReadyButtons(const Work& work, const DocumentControls& controls);
