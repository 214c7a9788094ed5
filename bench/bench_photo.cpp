// Reading a photo (header plus a 420-pixel preview) against decoding the whole file, on a
// 24-megapixel JPEG with photo-like content. Run: bench_photo -median 9
#include "core/imagereading.h"
#include "core/photo.h"

#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gradients, overlapping shapes and grain, so the JPEG carries detail as a camera file does.
QImage scene(const QSize& size) {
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

} // namespace

class PhotoBench : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void initTestCase() {
        prepareImageReading();
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("scene.jpg"));
        QImageWriter writer(m_path, "jpeg");
        writer.setQuality(90);
        QVERIFY(writer.write(scene({6000, 4000})));
        qInfo("fixture: 6000 x 4000 JPEG, %lld bytes", QFileInfo(m_path).size());
    }

    void readPhoto() {
        QBENCHMARK {
            const Photo photo = Photo::read(m_path, QStringLiteral("scene"));
            QCOMPARE(photo.preview.size(), QSize(420, 280));
        }
    }

    void fullDecode() {
        const Photo photo = Photo::read(m_path, QStringLiteral("scene"));
        QBENCHMARK {
            QCOMPARE(photo.fullImage().size(), QSize(6000, 4000));
        }
    }
};

QTEST_GUILESS_MAIN(PhotoBench)
#include "bench_photo.moc"
