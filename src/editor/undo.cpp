// Every edit is one of three kinds of undo step: the whole work, one photo's placement, or
// the photo list with its selection.
#include "editor/work.h"

#include "editor/undosteps.h"

#include <QUndoStack>
#include <algorithm>
#include <utility>

namespace {

using PhotoList = std::pair<QList<Photo>, qint64>;

qint64 indexOfPhoto(const QList<Photo>& photos, const QUuid& id) {
    const auto found = std::find_if(photos.begin(), photos.end(), [&](const Photo& p) { return p.id == id; });
    return found == photos.end() ? -1 : qint64(found - photos.begin());
}

void placeAs(Photo& photo, const PhotoTransform& placement) {
    photo.frame = placement.frame;
    photo.zoom = placement.zoom;
    photo.quarterTurns = placement.turns;
    photo.layerOrder = placement.order;
}

} // namespace

DocumentSnapshot Work::snapshot(const std::optional<PageSettings>& settings) const {
    return DocumentSnapshot{photos, settings.value_or(currentSettings()), selectedPhoto, page};
}

void Work::recordSnapshot(const DocumentSnapshot& before, const QString& actionName) {
    m_undoStack->push(new SwapStep<DocumentSnapshot>(
        actionName, before, [this](const DocumentSnapshot& state) { return restoreSnapshot(state); }));
}

std::optional<DocumentSnapshot> Work::restoreSnapshot(const DocumentSnapshot& state) {
    if (busy)
        return std::nullopt;
    DocumentSnapshot kept = snapshot();
    applySnapshot(state);
    documentChanged();
    return kept;
}

void Work::applySnapshot(const DocumentSnapshot& state) {
    // Change notices from the controls being set must not count as edits.
    restoring = true;
    photos = state.photos;
    applySettings(state.settings);
    emit settingsChanged();
    selectedPhoto = state.selected;
    page = state.page;
    refresh();
    restoring = false;
}

std::optional<PhotoTransform> Work::transformState() const {
    if (!hasSelection())
        return std::nullopt;
    return PhotoTransform::of(photos[selectedPhoto]);
}

void Work::recordTransform(const PhotoTransform& before, const QString& actionName) {
    if (auto state = std::exchange(m_beforeRenumbering, std::nullopt)) {
        // The other photos' layers moved too: the step puts back the whole work, the edited
        // photo as it was before the edit began.
        if (const qint64 at = indexOfPhoto(state->photos, before.id); at >= 0)
            placeAs(state->photos[at], before);
        recordSnapshot(*state, actionName);
        documentChanged();
        return;
    }
    const qint64 index = indexOfPhoto(photos, before.id);
    // An edit that ends where it started records nothing.
    if (index < 0 || PhotoTransform::of(photos[index]) == before)
        return;
    m_undoStack->push(new SwapStep<PhotoTransform>(
        actionName, before, [this](const PhotoTransform& placement) { return restoreTransform(placement); }));
    documentChanged();
}

std::optional<PhotoTransform> Work::restoreTransform(const PhotoTransform& placement) {
    const qint64 index = indexOfPhoto(photos, placement.id);
    if (busy || index < 0)
        return std::nullopt;
    selectPhoto(index); // brings the photo's page and list row into view
    const PhotoTransform kept = PhotoTransform::of(photos[index]);
    placeAs(photos[index], placement);
    refresh();
    documentChanged();
    return kept;
}

void Work::rememberPhotoList(const QString& actionName) {
    m_undoStack->push(new SwapStep<PhotoList>(actionName, PhotoList(photos, selectedPhoto),
                                             [this](const PhotoList& list) -> std::optional<PhotoList> {
                                                 return restorePhotoList(list.first, list.second);
                                             }));
}

std::pair<QList<Photo>, qint64> Work::restorePhotoList(const QList<Photo>& list, qint64 selection) {
    PhotoList kept(photos, selectedPhoto);
    photos = list;
    selectedPhoto = selection;
    page = std::max<qint64>(selection, 0) / perPage();
    refresh();
    documentChanged();
    return kept;
}

// The status line spoke of the step now taken back (or of an action before it): it is cleared.
void Work::undoEdit() {
    if (busy || !m_undoStack->canUndo())
        return;
    m_undoStack->undo();
    setStatus(QString());
}

void Work::redoEdit() {
    if (busy || !m_undoStack->canRedo())
        return;
    m_undoStack->redo();
    setStatus(QString());
}
