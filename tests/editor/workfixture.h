/*
 * Builds Work objects and sample photos for the editor tests, with no window.
 */
#pragma once

#include "editor/work.h"
#include "look/theme.h"
#include "platform/dialogs.h"
#include "testsupport.h"

#include <memory>

// A work without a window; its warnings are shown as its window shows them.
inline std::unique_ptr<Work> openWork() {
    auto work = std::make_unique<Work>();
    // Shows the work's warnings as warning alerts under productName, as its window does.
    QObject::connect(work.get(), &Work::warning, work.get(), [](const QString& message) {
        dialogs::alert(productName, message, dialogs::Style::Warning);
    });
    return work;
}

inline Photo samplePhoto(qint64 width, qint64 height) {
    Photo photo;
    // No picture is read from this path; only the width and height stand for the photo.
    photo.file = QStringLiteral("/nonexistent/photo.jpg");
    photo.title = QStringLiteral("photo.jpg");
    photo.width = width;
    photo.height = height;
    return photo;
}

// n photos of the same size, 4000 by 3000 unless given.
inline QList<Photo> samplePhotos(qsizetype n, qint64 width = 4000, qint64 height = 3000) {
    QList<Photo> photos;
    for (qsizetype i = 0; i < n; ++i)
        photos.append(samplePhoto(width, height));
    return photos;
}
