#pragma once

#include "editor/work.h"

#include <QDir>
#include <QImage>
#include <QUuid>

// A photo read from a real image file in the work's own image folder, as an import leaves it.
inline Photo importedPhoto(const Work& work, const QString& title = QStringLiteral("kimlik.png")) {
    QDir().mkpath(work.temporary());
    const QString file = work.temporary() + QStringLiteral("/") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".image");
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(file, "PNG");
    return Photo::read(file, title);
}
