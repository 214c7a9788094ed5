#pragma once

// Quadrant pictures, their encoded bytes, and checks of where their corners went once decoded.
#include "core/photo.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTest>
#include <cstdlib>

// Red, green / blue, white quadrants: each corner shows where the stored picture went.
inline QImage quadrants(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2, h = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, size.width() - w, h, Qt::green);
    painter.fillRect(0, h, w, size.height() - h, Qt::blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::white);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("cannot encode %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// Decoded colours are compared loosely: JPEG and HEVC shift them a little.
inline bool near(QRgb pixel, const QColor& colour) {
    return std::abs(qRed(pixel) - colour.red()) < 48 && std::abs(qGreen(pixel) - colour.green()) < 48 &&
           std::abs(qBlue(pixel) - colour.blue()) < 48;
}

// Colours near the upright picture's top corners.
inline void compareCorners(const QImage& image, const QColor& topLeft, const QColor& topRight) {
    const int x = image.width() / 10, y = image.height() / 10;
    QVERIFY2(near(image.pixel(x, y), topLeft), qPrintable(QColor(image.pixel(x, y)).name()));
    QVERIFY2(near(image.pixel(image.width() - 1 - x, y), topRight),
             qPrintable(QColor(image.pixel(image.width() - 1 - x, y)).name()));
}

// A photo read from a file has the upright size, preview size and corner colours expected, and
// so does its full image decoded again.
inline void compareUpright(const Photo& photo, const QSize& size, const QSize& preview, const QColor& topLeft,
                           const QColor& topRight) {
    QCOMPARE(QSize(int(photo.width), int(photo.height)), size);
    QCOMPARE(photo.preview.size(), preview);
    compareCorners(photo.preview, topLeft, topRight);
    const QImage full = photo.fullImage();
    QCOMPARE(full.size(), size);
    compareCorners(full, topLeft, topRight);
}
