#pragma once

#include "workfixture.h"

#include "platform/dialogs.h"

// A grid work of `n` photos (4000 × 3000) at four per page on A4 portrait with photo
// `selected` selected, shown once, so that its last applied settings are those of the controls.
inline std::unique_ptr<Controller> shownGridWork(qsizetype n, qint64 selected = 0) {
    auto work = openWork();
    work->automaticLayout = false;
    work->photos = samplePhotos(n);
    work->selectedPhoto = selected;
    work->page = selected < 0 ? 0 : selected / 4;
    work->refresh();
    return work;
}

// Answers every alert instead of a person and keeps what it showed.
struct AlertRecorder {
    QList<dialogs::Alert> shown;
    dialogs::Handler previous;
    AlertRecorder() {
        previous = dialogs::setHandler([this](const dialogs::Alert& alert) {
            shown.append(alert);
            return 0;
        });
    }
    ~AlertRecorder() { dialogs::setHandler(previous); }
    AlertRecorder(const AlertRecorder&) = delete;
    AlertRecorder& operator=(const AlertRecorder&) = delete;
};
