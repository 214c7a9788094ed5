// Shortening and reordering the photo list; pages follow list order, so a moved photo changes
// page and cell, taking its manual frame and layer order with it.
#include "editor/work.h"

#include <algorithm>

void Work::removePhoto() {
    if (busy || !hasSelection())
        return;
    rememberPhotoList(QStringLiteral("Silme"));
    photos.removeAt(selectedPhoto);
    // The following photo takes the selection; the new last one when the last went.
    selectedPhoto = std::min<qint64>(selectedPhoto, photos.size() - 1);
    refresh();
    documentChanged();
}

void Work::move(qint64 step) {
    const qint64 target = selectedPhoto + step;
    if (busy || !hasSelection() || target < 0 || target >= photos.size())
        return;
    rememberPhotoList(QStringLiteral("Sıralama"));
    photos.swapItemsAt(selectedPhoto, target);
    selectedPhoto = target;
    page = target / perPage();
    refresh();
    documentChanged();
}

void Work::moveUp() {
    move(-1);
}

void Work::moveDown() {
    move(+1);
}
