#pragma once

#include "editor/work.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QUuid>

// A picture of one colour, encoded in `format`.
inline QByteArray imageBytes(const QSize& size, const QColor& colour, const char* format = "PNG") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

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
