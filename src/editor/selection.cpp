// Selecting a photo and turning pages are not edits: no undo step, no change notice.
#include "editor/work.h"

#include <algorithm>

bool Work::hasSelection() const {
    return selectedPhoto >= 0 && selectedPhoto < photos.size();
}

void Work::selectPhoto(qint64 index) {
    if (busy || index < 0 || index >= photos.size())
        return;
    selectedPhoto = index;
    page = index / perPage();
    emit selectionChanged();
}

void Work::previousPage() {
    page = std::max<qint64>(page - 1, 0);
    if (!photos.isEmpty())
        selectedPhoto = page * perPage();
    refresh();
}

void Work::nextPage() {
    page = std::min(page + 1, pageCount() - 1);
    if (!photos.isEmpty())
        selectedPhoto = page * perPage();
    refresh();
}
