// Equal size: one common box size for every photo.
#include "editor/work.h"

#include "editor/equalboxes.h"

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

} // namespace

const QStringList& Work::equalPresetTitles() {
    static const QStringList titles = [] {
        QStringList list;
        for (const EqualPreset& preset : equalPresets())
            list.append(preset.title);
        return list;
    }();
    return titles;
}

// Without equal size the choice picks the layout: whole photos in rows, or filled grid cells.
void Work::setPhotoFit(qint64 index, const std::optional<TypedBox>& typed) {
    if (busy)
        return;
    PageSettings proposed = currentSettings();
    if (settings.equalSize != true)
        proposed.automaticLayout = index == 0;
    proposed.cropToFill = index == 1;
    changeSettings(proposed, typed);
}

void Work::setEqualSize(bool on, const std::optional<TypedBox>& typed) {
    if (busy)
        return;
    PageSettings proposed = currentSettings();
    proposed.automaticLayout = false;
    proposed.equalSize = on;
    // The grid's default spacing is too wide for boxes; any spacing chosen by hand stays.
    if (on && settings.margin == 8 && settings.gap == 3) {
        proposed.margin = 5;
        proposed.gap = 0;
    }
    changeSettings(proposed, typed);
}

void Work::takeEqualPreset(qint64 index) {
    if (busy || index < 0 || index > 3)
        return;
    const EqualPreset& preset = equalPresets().at(index);
    PageSettings proposed = currentSettings();
    setTypedBox(proposed, QSizeF(preset.width, preset.height));
    changeSettings(proposed);
    emit settingsChanged(); // the preset's sizes as it gives them, whatever was typed
}

void Work::setCommonSize(const QString& width, const QString& height) {
    changeSettings(currentSettings(), TypedBox{width, height});
}
