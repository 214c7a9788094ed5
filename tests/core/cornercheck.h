#pragma once

#include <QColor>
#include <QImage>
#include <QTest>
#include <cstdlib>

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
