// The settings controls of a work's window: their choices, look and actions.
#include "editor/work.h"
#include "look/theme.h"
#include "window/controlsetters.h"
#include "window/documentwindow.h"
#include "window/windowparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The work's settings with the one value a control changed; the layout mode rides along.
void proposeSettings(const WindowParts& parts, const std::function<void(PageSettings&)>& change) {
    // The change is applied to a copy of the work's current settings, so every other value goes
    // back in unchanged.
    PageSettings proposed = parts.work.currentSettings();
    change(proposed);
    // Common sizes typed and not yet applied go in with the choice, as one step.
    parts.work.changeSettings(proposed, parts.typedBox());
    parts.showSettings();
}

} // namespace

void configureSettings(WindowParts& parts) {
    DocumentControls& controls = parts.controls;
    Work& work = parts.work;
    QComboBox* paper = controls.paper;
    QComboBox* count = controls.count;
    QComboBox* fit = controls.fit;
    QComboBox* margin = controls.margin;
    QComboBox* gap = controls.gap;
    QCheckBox* landscape = controls.landscape;
    // Each entry names a pop-up, its items, its starting choice and the action its activation
    // runs; an empty accessible name leaves the control's own name as it is.
    struct PopUp {
        QComboBox* control;
        QStringList items;
        QString selected;
        std::function<void()> action;
        QString accessibleName;
    };
    // The count pop-up offers the titles "1" to "36".
    QStringList counts;
    for (int n = 1; n <= 36; ++n)
        counts.append(QString::number(n));
    const QList<PopUp> popUps = {
        {paper,
         {QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A5")},
         QStringLiteral("A4"),
         [parts, paper] {
             proposeSettings(parts, [paper](PageSettings& settings) { settings.paper = paper->currentText(); });
         },
         QStringLiteral("Kâğıt boyutu")},
        {count, counts, QStringLiteral("4"),
         [parts, &work, count] {
             // The photo count goes to the work through chooseGridCount rather than as a changed
             // setting, but it still carries the typed sizes.
             work.chooseGridCount(integerTitle(count, 4), parts.typedBox());
             parts.showSettings();
         },
         QStringLiteral("Sayfadaki fotoğraf sayısı")},
        {fit,
         {QStringLiteral("Oranı koru"), QStringLiteral("Serbest boyut")},
         QStringLiteral("Oranı koru"),
         [parts, &work, fit] {
             // With no current item, currentIndex reads -1 and the first choice, keeping the
             // ratio, is used.
             work.setAspect(std::max(fit->currentIndex(), 0), parts.typedBox());
             parts.showSettings();
         },
         QStringLiteral("Fotoğraf yerleştirme")},
        {margin, QStringList{"0", "3", "5", "8", "10", "15", "20", "25", "30"}, QStringLiteral("8"),
         [parts, margin] {
             proposeSettings(parts, [margin](PageSettings& settings) {
                 settings.margin = integerTitle(margin, 8);
             });
         },
         QString()},
        {gap, QStringList{"0", "1", "2", "3", "5", "8", "10", "15", "20"}, QStringLiteral("3"),
         [parts, gap] {
             proposeSettings(parts,
                             [gap](PageSettings& settings) { settings.gap = integerTitle(gap, 3); });
         },
         QString()},
    };
    for (const PopUp& popUp : popUps) {
        QComboBox* control = popUp.control;
        // The items are replaced, not added to what the pop-up already held.
        control->clear();
        control->addItems(popUp.items);
        control->setCurrentText(popUp.selected);
        control->setFont(Theme::font(12));
        if (!popUp.accessibleName.isEmpty())
            control->setAccessibleName(popUp.accessibleName);
        // Only the user's choice acts; selections made by the window itself stay silent.
        QObject::connect(control, &QComboBox::activated, &parts.window, popUp.action);
    }
    // Like activated, clicked reacts only to the user, so setChecked from the window does not
    // propose settings again.
    QObject::connect(landscape, &QCheckBox::clicked, &parts.window, [parts, landscape] {
        proposeSettings(parts, [landscape](PageSettings& settings) { settings.horizontal = landscape->isChecked(); });
    });
    // The copies field gets a fixed narrow width and, as the only control named here without a
    // pop-up entry, its own accessible name.
    controls.copiesField->setFixedWidth(48);
    controls.copiesField->setAccessibleName(QStringLiteral("Seçili fotoğrafın toplam baskı adedi"));
}
