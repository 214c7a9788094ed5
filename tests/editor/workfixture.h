#pragma once

#include "editor/controller.h"
#include "testsupport.h"

#include <QComboBox>
#include <memory>

// A work as it stands after its window was built: the pop-ups hold their items.
inline std::unique_ptr<Controller> openWork() {
    auto work = std::make_unique<Controller>();
    work->paper->addItems({QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A5")});
    for (int i = 1; i <= 36; ++i)
        work->count->addItem(QString::number(i));
    work->count->setCurrentText(QStringLiteral("4"));
    work->fit->addItems({QStringLiteral("Oranı koru"), QStringLiteral("Serbest boyut")});
    work->margin->addItems(QString(QStringLiteral("0 3 5 8 10 15 20 25 30")).split(u' '));
    work->margin->setCurrentText(QStringLiteral("8"));
    work->gap->addItems(QString(QStringLiteral("0 1 2 3 5 8 10 15 20")).split(u' '));
    work->gap->setCurrentText(QStringLiteral("3"));
    work->commonFit->addItems({QStringLiteral("Tamamı görünsün"), QStringLiteral("Doldur")});
    return work;
}

inline Photo samplePhoto(qint64 width, qint64 height) {
    Photo photo;
    photo.file = QStringLiteral("/nonexistent/photo.jpg");
    photo.title = QStringLiteral("photo.jpg");
    photo.width = width;
    photo.height = height;
    return photo;
}

inline QList<Photo> samplePhotos(qsizetype n, qint64 width = 4000, qint64 height = 3000) {
    QList<Photo> photos;
    for (qsizetype i = 0; i < n; ++i)
        photos.append(samplePhoto(width, height));
    return photos;
}
