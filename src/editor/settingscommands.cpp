// Settings commands: each changes the page settings, the layout mode or a flag of the whole
// work and becomes one whole-work undo step with the work as it was before.
#include "editor/work.h"

#include <algorithm>

namespace {

// Manual frames and the zooms derived from them; quarter turns and layer orders stay.
void dropPlacements(QList<Photo>& photos) {
    for (Photo& photo : photos) {
        photo.frame.reset();
        photo.zoom = 1;
    }
}

// The grid of the count pop-up, with every photo fitted whole into its cell.
PageSettings grid(PageSettings settings) {
    settings.automaticLayout = false;
    settings.equalSize = false;
    settings.aspect = 0;
    settings.cropToFill = false;
    return settings;
}

// The page on screen is the one the arrow keys and the inspector act on.
void showSelectionsPage(Work& work) {
    if (work.hasSelection())
        work.page = work.selectedPhoto / work.perPage();
}

bool oneCopyGroup(const QList<Photo>& photos) {
    return std::all_of(photos.begin(), photos.end(),
                       [&](const Photo& photo) { return photo.groupKey() == photos.first().groupKey(); });
}

// A side left empty is no size at all: the settings' own range refuses it.
std::optional<double> typedSide(const QString& text) {
    return text.trimmed().isEmpty() ? std::optional(0.0) : typedLength(text);
}

// The typed box in the settings, in millimetres; throws when a side is no number.
void putTypedBox(PageSettings& settings, const TypedBox& typed) {
    const std::optional<double> width = typedSide(typed.width);
    const std::optional<double> height = typedSide(typed.height);
    if (!width || !height)
        throw issue(QStringLiteral("Fotoğraf ölçüsü için geçerli bir sayı yazın."));
    settings.photoWidth = *width * 10;
    settings.photoHeight = *height * 10;
}

} // namespace

bool Work::changeSettings(const PageSettings& proposed, const std::optional<TypedBox>& typed) {
    if (busy)
        return false;
    PageSettings withBox = proposed;
    if (typed) {
        try {
            putTypedBox(withBox, *typed);
        } catch (const Error& error) {
            refuseSettings(error);
            return false;
        }
    }
    return applyProposedSettings(withBox);
}

void Work::refuseSettings(const Error& error) {
    emit settingsChanged();
    refresh(); // the controls show the settings the work still has
    if (!m_quietRefusals)
        warn(error.description());
}

bool Work::takeTypedBox(const std::optional<TypedBox>& typed) {
    if (!typed || busy)
        return true;
    PageSettings proposed = currentSettings();
    try {
        putTypedBox(proposed, *typed);
        proposed.validate();
    } catch (const Error& error) {
        refuseSettings(error);
        return false;
    }
    // As applying the box on its own would: manual placements go, the selection's page shows.
    settings = shownSettings(proposed);
    dropPlacements(photos);
    showSelectionsPage(*this);
    return true;
}

bool Work::applyProposedSettings(const PageSettings& proposed) {
    if (busy)
        return false;
    const DocumentSnapshot before = snapshot();
    const PageSettings shown = shownSettings(proposed);
    const bool automatic = proposed.automaticLayout.value_or(automaticLayout);
    PageSettings checked = shown;
    checked.automaticLayout = automatic;
    try {
        checked.validate();
    } catch (const Error& error) {
        refuseSettings(error);
        return false;
    }
    settings = shown;
    automaticLayout = automatic;
    dropPlacements(photos);
    recordSnapshot(before, QStringLiteral("Sayfa düzeni"));
    showSelectionsPage(*this);
    refresh();
    documentChanged();
    setStatus(QStringLiteral(
        "Yeni düzen uygulandı. Geri al ile önceki düzen ve elle verdiğiniz konumlar geri gelir."));
    return true;
}

void Work::chooseGridCount(qint64 count, const std::optional<TypedBox>& typed) {
    PageSettings proposed = grid(currentSettings());
    proposed.count = count;
    changeSettings(proposed, typed);
}

void Work::layoutPreset(qint64 perSheet, const std::optional<TypedBox>& typed) {
    if (busy)
        return;
    PageSettings proposed = grid(currentSettings());
    // A count the pop-up lacks leaves it without a choice, which reads as the default grid.
    proposed.count = perSheet >= 1 && perSheet <= 36 ? perSheet : 4;
    // n per page for a single photo means n prints of it, but only on a page that was accepted.
    if (changeSettings(proposed, typed) && !photos.isEmpty() && oneCopyGroup(photos))
        applyCopies(QString::number(perSheet));
}

void Work::setAspect(qint64 aspect, const std::optional<TypedBox>& typed) {
    const DocumentSnapshot before = snapshot();
    if (!takeTypedBox(typed))
        return;
    PageSettings proposed = currentSettings();
    proposed.aspect = aspect;
    settings = shownSettings(proposed);
    recordSnapshot(before, QStringLiteral("Oran ayarı"));
    refresh();
    documentChanged();
}

void Work::useAutomaticLayout(const std::optional<TypedBox>& typed) {
    if (busy)
        return;
    const DocumentSnapshot before = snapshot();
    if (!takeTypedBox(typed))
        return;
    automaticLayout = true;
    settings.equalSize = false;
    settings.cropToFill = false;
    clearManualLayout();
    showSelectionsPage(*this);
    recordSnapshot(before, QStringLiteral("Fotoğrafların tamamını yerleştirme"));
    refresh();
    documentChanged();
    setStatus(QStringLiteral("Fotoğrafların tamamı, en-boy oranları korunarak yerleştirildi."));
}

void Work::autoArrange() {
    if (busy)
        return;
    const DocumentSnapshot before = snapshot();
    clearManualLayout();
    showSelectionsPage(*this);
    recordSnapshot(before, QStringLiteral("Otomatik yerleştirme"));
    refresh();
    documentChanged();
    setStatus(QStringLiteral("Fotoğraflar seçili düzene yerleştirildi. Geri al ile önceki konuma dönebilirsiniz."));
}

void Work::setSelectedFitsEntirely(bool on) {
    if (busy || !hasSelection())
        return;
    const DocumentSnapshot before = snapshot();
    photos[selectedPhoto].fitEntireImage = on ? std::optional(true) : std::nullopt;
    recordSnapshot(before, QStringLiteral("Seçili fotoğrafın sığdırması"));
    documentChanged();
    refresh();
}

void Work::setCutMarks(bool on, const std::optional<TypedBox>& typed) {
    if (busy)
        return;
    // The box has been clicked: the state before the click had the opposite mark.
    PageSettings earlier = currentSettings();
    earlier.cutMarks = on ? std::nullopt : std::optional(true);
    const DocumentSnapshot before = snapshot(earlier);
    if (!takeTypedBox(typed))
        return;
    recordSnapshot(before, QStringLiteral("Kesim çizgisi"));
    settings.cutMarks = on ? std::optional(true) : std::nullopt;
    documentChanged();
    refresh();
    setStatus(on ? QStringLiteral("Kesim çizgisi açıldı — giyotin ve makas kılavuzu baskıya eklenecek.")
                 : QStringLiteral("Kesim çizgisi kapatıldı."));
}

void Work::clearManualLayout() {
    dropPlacements(photos);
    page = 0;
}
