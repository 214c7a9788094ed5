#pragma once

// A picture with photo-like detail for the benchmarks that read or print camera files.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

// Gradients, overlapping shapes and grain, so the JPEG carries detail as a camera file does.
inline QImage scene(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(2024);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(230, 190, 140));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 400; ++i) {
        const QColor colour = QColor::fromHsv(random.bounded(360), 80 + random.bounded(170),
                                              60 + random.bounded(190), 90 + random.bounded(160));
        painter.setBrush(colour);
        painter.setPen(QPen(colour.darker(), 1 + random.bounded(6)));
        const int w = 40 + random.bounded(900), h = 40 + random.bounded(900);
        painter.drawEllipse(random.bounded(size.width()) - w / 2, random.bounded(size.height()) - h / 2, w,
                            h);
    }
    painter.end();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random.bounded(25u)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255),
                           qBound(0, qBlue(p) + grain, 255));
        }
    }
    return image;
}

// `count` camera files of 6000 × 4000 in `folder` ("photo<n>.jpg"), one scene written once and
// copied.
inline QStringList sceneFiles(const QDir& folder, int count) {
    const QString first = folder.filePath(QStringLiteral("photo0.jpg"));
    QImageWriter writer(first, "jpeg");
    writer.setQuality(90);
    writer.write(scene({6000, 4000}));
    QStringList files{first};
    for (int i = 1; i < count; ++i) {
        files.append(folder.filePath(QStringLiteral("photo%1.jpg").arg(i)));
        QFile::copy(first, files.last());
    }
    return files;
}
