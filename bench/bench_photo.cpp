// Reading a photo (header plus a 420-pixel preview) against decoding the whole file, on a
// 24-megapixel JPEG with photo-like content. Run: bench_photo -median 9
#include "core/imagereading.h"
#include "core/photo.h"
#include "scene.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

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
