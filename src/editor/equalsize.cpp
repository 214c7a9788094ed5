// The equal-size panel: one common box size for every photo.
#include "editor/controller.h"

#include "editor/controlvalues.h"
#include "editor/fitcomparison.h"
#include "look/stacks.h"
#include "look/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

struct EqualPreset {
    QString title;
    double width; // centimetres
    double height;
};

// The last entry keeps whatever sizes were typed.
const QList<EqualPreset>& equalPresets() {
    static const QList<EqualPreset> presets = {{QStringLiteral("10 × 14 cm"), 10, 14},
                                               {QStringLiteral("14 × 10 cm"), 14, 10},
                                               {QStringLiteral("10 × 15 cm"), 10, 15},
                                               {QStringLiteral("9 × 13 cm"), 9, 13},
                                               {QStringLiteral("Özel ölçü"), 0, 0}};
    return presets;
}

// The common size as last applied, in place of whatever was typed since.
void showAppliedSizes(Controller& work) {
    showMillimetresAsCentimetres(work.commonWidth, work.lastSettings.commonWidth());
    showMillimetresAsCentimetres(work.commonHeight, work.lastSettings.commonHeight());
}

// A common size field applies the settings when the user has changed it; while the work is
// busy the typing is dropped, so no later refresh can take it for the settings.
void connectSizeField(Controller& work, QLineEdit* field, const QString& name) {
    field->setAccessibleName(name);
    QObject::connect(field, &QLineEdit::editingFinished, &work, [&work, field] {
        if (!field->isModified())
            return;
        field->setModified(false);
        if (work.busy)
            showAppliedSizes(work);
        else
            work.settingsChanged();
    });
}

// The preset pop-up names no setting, so it keeps the last preset taken.
const char* const takenPreset = "takenPreset";

} // namespace

QWidget* Controller::makeEqualControls() {
    connect(sameSize, &QCheckBox::clicked, this, &Controller::equalToggled);
    equalPreset->clear();
    for (const EqualPreset& preset : equalPresets())
        equalPreset->addItem(preset.title);
    equalPreset->setProperty(takenPreset, equalPreset->currentIndex());
    connect(equalPreset, &QComboBox::activated, this, &Controller::equalPresetChanged);
    commonFit->clear();
    commonFit->addItems({QStringLiteral("Tamamı görünsün"), QStringLiteral("Doldur")});
    connect(commonFit, &QComboBox::activated, this, &Controller::photoFitChanged);
    connectSizeField(*this, commonWidth, QStringLiteral("Ortak fotoğraf eni, santimetre"));
    connectSizeField(*this, commonHeight, QStringLiteral("Ortak fotoğraf boyu, santimetre"));

    QWidget* sizes = stack(
        {field(QStringLiteral("En · cm"), commonWidth), field(QStringLiteral("Boy · cm"), commonHeight)});
    equalWidths(sizes);
    setLabelLook(equalHint, 11, QFont::Normal, Theme::muted);
    QWidget* panel = stack({sameSize, equalPreset, sizes, fitPreview, equalHint}, true);
    for (QWidget* item : {static_cast<QWidget*>(equalPreset), sizes, static_cast<QWidget*>(fitPreview),
                          static_cast<QWidget*>(equalHint)})
        fillWidth(item);
    return panel;
}

void Controller::photoFitChanged() {
    if (busy) {
        // The choice has already been made in the pop-up; while busy it must not become the settings.
        chooseIndex(commonFit, lastSettings.cropToFill == true ? 1 : 0);
        return;
    }
    // Without equal size the choice picks the layout: whole photos in rows, or filled grid cells.
    if (!sameSize->isChecked())
        automaticLayout = commonFit->currentIndex() == 0;
    settingsChanged();
}

void Controller::equalToggled() {
    if (busy) {
        // The click has already turned the box; while busy it must not become the settings.
        setChecked(sameSize, lastSettings.equalSize == true);
        return;
    }
    automaticLayout = false;
    // The grid's default spacing is too wide for boxes; any spacing chosen by hand stays.
    if (sameSize->isChecked() && margin->currentText() == QLatin1String("8") &&
        gap->currentText() == QLatin1String("3")) {
        chooseTitle(margin, QStringLiteral("5"));
        chooseTitle(gap, QStringLiteral("0"));
    }
    settingsChanged();
}

void Controller::equalPresetChanged() {
    const int index = equalPreset->currentIndex();
    if (busy) {
        chooseIndex(equalPreset, equalPreset->property(takenPreset).toInt());
        return;
    }
    equalPreset->setProperty(takenPreset, index);
    if (index < 0 || index > 3)
        return;
    const EqualPreset& preset = equalPresets().at(index);
    showCentimetres(commonWidth, preset.width);
    showCentimetres(commonHeight, preset.height);
    settingsChanged();
}

void Controller::syncEqualControls() {
    // Sizes typed but not yet applied when the work turned busy are not the settings.
    if (busy && (commonWidth->isModified() || commonHeight->isModified()))
        showAppliedSizes(*this);
    const bool on = sameSize->isChecked();
    commonWidth->setEnabled(on && !busy);
    commonHeight->setEnabled(on && !busy);
    equalPreset->setEnabled(on && !busy);
    commonFit->setEnabled(!busy);
    fitPreview->setHidden(!on);
    fitPreview->update();
    if (on)
        equalHint->setText(QStringLiteral("Her kutu ") + commonWidth->text() + QStringLiteral(" × ") +
                           commonHeight->text() + QStringLiteral(" cm. Sayfada ") +
                           QString::number(perPage()) +
                           QStringLiteral(" adet; fazlası sonraki sayfaya geçer."));
    else
        equalHint->setText(QStringLiteral("Eşit kutular için açın. Görseller esnetilmez."));
}
