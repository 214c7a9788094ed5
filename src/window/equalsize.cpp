// The equal-size panel: one common box size for every photo.
#include "editor/work.h"
#include "editor/fitcomparison.h"
#include "look/stacks.h"
#include "look/theme.h"
#include "window/controlsetters.h"
#include "window/documentwindow.h"
#include "window/windowparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// The common size as last applied, in place of whatever was typed since.
void showAppliedSizes(const Work& work, const DocumentControls& controls) {
    // The settings hold millimetres, shown here as centimetres. setText also clears each field's
    // modified flag, so the typed sizes count as handled.
    showMillimetresAsCentimetres(controls.commonWidth, work.settings.commonWidth());
    showMillimetresAsCentimetres(controls.commonHeight, work.settings.commonHeight());
}

// A common size field applies the sizes when the user has changed it; while the work is
// busy the typing is dropped, so no later refresh can take it for the settings.
void connectSizeField(const WindowParts& parts, QLineEdit* field, const QString& name) {
    field->setAccessibleName(name);
    QObject::connect(field, &QLineEdit::editingFinished, &parts.window, [parts, field] {
        // editingFinished also comes on Return or on focus loss without any edit; the modified
        // flag tells a real change apart.
        if (!field->isModified())
            return;
        // The flag is cleared first, so a second editingFinished for the same edit, such as Return
        // and then leaving the field, applies nothing again.
        field->setModified(false);
        if (parts.work.busy) {
            // While the work is busy, the applied sizes are written back over the typing instead
            // of being sent.
            showAppliedSizes(parts.work, parts.controls);
            return;
        }
        // Both fields are sent as text, so editing the width also resends the height as it stands.
        parts.work.setCommonSize(parts.controls.commonWidth->text(), parts.controls.commonHeight->text());
        parts.showSettings();
    });
}

// The preset pop-up names no setting, so it keeps the last preset taken.
const char* const takenPreset = "takenPreset";

} // namespace

QWidget* makeEqualControls(WindowParts& parts) {
    const DocumentControls& controls = parts.controls;
    QCheckBox* sameSize = controls.sameSize;
    QComboBox* equalPreset = controls.equalPreset;
    QComboBox* commonFit = controls.commonFit;
    // clicked comes only from the user, never from setChecked, so the silent setters never reach
    // this handler. typedBox sends sizes typed and not yet applied along with the command.
    QObject::connect(sameSize, &QCheckBox::clicked, &parts.window, [parts, sameSize] {
        parts.work.setEqualSize(sameSize->isChecked(), parts.typedBox());
        parts.showSettings();
    });
    equalPreset->clear();
    equalPreset->addItems(Work::equalPresetTitles());
    // The starting index is recorded as the last taken preset: 0 when there are titles, -1 when
    // there are none.
    equalPreset->setProperty(takenPreset, equalPreset->currentIndex());
    QObject::connect(equalPreset, &QComboBox::activated, &parts.window, [parts, equalPreset] {
        const int index = equalPreset->currentIndex();
        if (parts.work.busy) {
            // While busy, the pop-up silently goes back and the work is not asked. If 2 was taken
            // and 4 picked, it shows 2 again.
            chooseIndex(equalPreset, equalPreset->property(takenPreset).toInt());
            return;
        }
        equalPreset->setProperty(takenPreset, index);
        parts.work.takeEqualPreset(index);
        parts.showSettings();
    });
    commonFit->clear();
    commonFit->addItems({QStringLiteral("Tamamı görünsün"), QStringLiteral("Doldur")});
    QObject::connect(commonFit, &QComboBox::activated, &parts.window, [parts, commonFit] {
        // The pop-up's index is the fit: 0 for the first title, 1 for the second.
        parts.work.setPhotoFit(commonFit->currentIndex(), parts.typedBox());
        parts.showSettings();
    });
    connectSizeField(parts, controls.commonWidth, QStringLiteral("Ortak fotoğraf eni, santimetre"));
    connectSizeField(parts, controls.commonHeight, QStringLiteral("Ortak fotoğraf boyu, santimetre"));

    QWidget* sizes = stack({field(QStringLiteral("En · cm"), controls.commonWidth),
                            field(QStringLiteral("Boy · cm"), controls.commonHeight)});
    equalWidths(sizes);
    setLabelLook(controls.equalHint, 11, QFont::Normal, Theme::muted);
    // The common fit pop-up is not part of this panel; only its handler is connected here.
    QWidget* panel = stack({sameSize, equalPreset, sizes, controls.fitPreview, controls.equalHint}, true);
    for (QWidget* item : {static_cast<QWidget*>(equalPreset), sizes, static_cast<QWidget*>(controls.fitPreview),
                          static_cast<QWidget*>(controls.equalHint)})
        fillWidth(item);
    return panel;
}

// First, while the work is busy, sizes typed and not yet applied are reset; resetting clears their
// modified flags, so a later call finds nothing to reset. Then the size fields and the preset are
// disabled when equal size is off or the work is busy, and the fit pop-up only while busy.
void syncEqualControls(const Work& work, const DocumentControls& controls) {
    // Sizes typed but not yet applied when the work turned busy are not the settings.
    if (work.busy && (controls.commonWidth->isModified() || controls.commonHeight->isModified()))
        showAppliedSizes(work, controls);
    // Only a value equal to true turns the panel on.
    const bool on = work.settings.equalSize == true;
    controls.commonWidth->setEnabled(on && !work.busy);
    controls.commonHeight->setEnabled(on && !work.busy);
    controls.equalPreset->setEnabled(on && !work.busy);
    controls.commonFit->setEnabled(!work.busy);
    // The fit comparison is hidden, not just disabled, while equal size is off.
    controls.fitPreview->setHidden(!on);
    controls.fitPreview->update();
    // The hint quotes the fields rather than the settings, so it shows the interface's decimal
    // mark, for example "10,5" in Turkish. perPage gives the number of boxes per page.
    if (on)
        controls.equalHint->setText(QStringLiteral("Her kutu ") + controls.commonWidth->text() +
                                    QStringLiteral(" × ") + controls.commonHeight->text() +
                                    QStringLiteral(" cm. Sayfada ") + QString::number(work.perPage()) +
                                    QStringLiteral(" adet; fazlası sonraki sayfaya geçer."));
    else
        controls.equalHint->setText(QStringLiteral("Eşit kutular için açın. Görseller esnetilmez."));
}
