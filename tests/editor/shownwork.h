#pragma once

#include "workfixture.h"

// A grid work of `n` photos (4000 × 3000) at four per page on A4 portrait with photo
// `selected` selected, shown once.
inline std::unique_ptr<Work> shownGridWork(qsizetype n, qint64 selected = 0) {
    auto work = openWork();
    work->automaticLayout = false;
    work->photos = samplePhotos(n);
    work->selectedPhoto = selected;
    work->page = selected < 0 ? 0 : selected / 4;
    work->refresh();
    return work;
}
