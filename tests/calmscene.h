#pragma once

// A calm photo-like picture for the tests and benchmarks of JPEG files.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

// Sky-like gradients, two shapes and grain of the brightness alone, as a camera picture carries:
// coded to its last row, with AC scans that end early in a progressive arithmetic file.
inline QImage calmScene(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width(), h = size.height();
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(60, 120, 230));
    sky.setColorAt(1, QColor(180, 180, 130));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 80, 40));
    painter.drawEllipse(QPoint(w * 5 / 16, h * 13 / 32), h / 4, h / 4);
    painter.setBrush(QColor(60, 150, 120));
    painter.drawRect(w * 5 / 8, h * 3 / 16, w * 5 / 16, h * 5 / 16);
    painter.end();
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int grain = int(random.bounded(9u)) - 4;
            line[x] = qRgb(qBound(0, qRed(line[x]) + grain, 255), qBound(0, qGreen(line[x]) + grain, 255),
                           qBound(0, qBlue(line[x]) + grain, 255));
        }
    }
    return image;
}
