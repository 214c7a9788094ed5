// JPEG files as cjpeg writes them, one picture in each coding: read pixel for pixel as djpeg
// decodes them, also with bytes the decoder skips around their coded data or without their end
// marker; refused when their coded data is cut short.
#include "core/imagereading.h"
#include "core/photo.h"
#include "testsupport.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString undecodable = QStringLiteral("Bu görsel biçimi sistem tarafından okunamadı.");
const QByteArray stray("\0\0\0\0\0\0\0\0 padding \x12\x34\x56", 20);
const QByteArray endMarker("\xff\xd9");

// Sky-like gradients, shapes and grain of the brightness alone, as a camera picture carries:
// coded to its last row, with AC scans that end early in a progressive arithmetic file.
QImage scene() {
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(60, 120, 230));
    sky.setColorAt(1, QColor(180, 180, 130));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 80, 40));
    painter.drawEllipse(QPoint(150, 130), 80, 80);
    painter.setBrush(QColor(60, 150, 120));
    painter.drawRect(300, 60, 150, 100);
    painter.end();
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(9u)) - 4;
            line[x] = qRgb(qBound(0, qRed(line[x]) + grain, 255), qBound(0, qGreen(line[x]) + grain, 255),
                           qBound(0, qBlue(line[x]) + grain, 255));
        }
    }
    return image;
}

// What a program writes to its standard output; empty when it did not run to its end.
QByteArray output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return process.readAllStandardOutput();
}

// Where each scan's coded data begins, and where it ends: at the marker after it.
struct Scan {
    qsizetype data = 0;
    qsizetype end = 0;
};

QList<Scan> scans(const QByteArray& jpeg) {
    const auto byte = [&jpeg](qsizetype at) { return uchar(jpeg[at]); };
    QList<Scan> found;
    for (qsizetype at = 2; at + 4 <= jpeg.size() && byte(at + 1) != 0xd9;) {
        const qsizetype next = at + 2 + (byte(at + 2) << 8 | byte(at + 3));
        if (byte(at + 1) != 0xda) {
            at = next;
            continue;
        }
        qsizetype end = next;
        while (!(byte(end) == 0xff && byte(end + 1) != 0 && (byte(end + 1) & 0xf8) != 0xd0))
            ++end;
        found.append({next, end});
        at = end;
    }
    return found;
}

QByteArray inserted(QByteArray jpeg, qsizetype at, const QByteArray& bytes) {
    return jpeg.insert(at, bytes);
}

} // namespace

class JpegFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Each coding of the scene as cjpeg writes it, by name; the progressive ones in several scans.
    QList<std::pair<const char*, QByteArray>> m_codings;

    QString write(const QByteArray& bytes) const {
        const QString path = m_dir.filePath(QStringLiteral("photo.image"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() {
        prepareImageReading();
        QVERIFY(m_dir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("cjpeg")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty())
            QSKIP("needs cjpeg and djpeg (libjpeg-turbo-progs)");
        const QString picture = m_dir.filePath(QStringLiteral("scene.ppm"));
        QVERIFY(scene().save(picture, "PPM"));
        const QString script = m_dir.filePath(QStringLiteral("components.txt"));
        QFile scanScript(script);
        const QByteArray oneScanEach("0;\n1;\n2;\n");
        QVERIFY(scanScript.open(QIODevice::WriteOnly) && scanScript.write(oneScanEach) == oneScanEach.size());
        scanScript.close();
        const std::pair<const char*, QStringList> codings[] = {
            {"baseline", {}},
            {"restart intervals", {QStringLiteral("-restart"), QStringLiteral("1")}},
            {"progressive", {QStringLiteral("-progressive")}},
            {"components in scans of their own", {QStringLiteral("-scans"), script}},
            {"arithmetic", {QStringLiteral("-arithmetic")}},
            {"arithmetic with restart intervals",
             {QStringLiteral("-arithmetic"), QStringLiteral("-restart"), QStringLiteral("1")}},
            {"arithmetic, progressive", {QStringLiteral("-arithmetic"), QStringLiteral("-progressive")}},
        };
        for (const auto& [name, options] : codings) {
            const QByteArray jpeg = output(QStringLiteral("cjpeg"), options + QStringList{picture});
            QVERIFY2(jpeg.endsWith(endMarker) && !scans(jpeg).isEmpty(), name);
            m_codings.append({name, jpeg});
        }
    }

    // Bytes the decoder skips, before the end marker or between two scans, and a file that ends
    // after its last row without the end marker leave every pixel as coded.
    void readsAsDjpegDoes_data() {
        QTest::addColumn<QByteArray>("bytes");
        for (const auto& [name, jpeg] : m_codings) {
            const QList<Scan> found = scans(jpeg);
            QTest::addRow("%s, whole", name) << jpeg;
            QTest::addRow("%s, stray bytes before the end marker", name)
                << inserted(jpeg, jpeg.size() - 2, stray);
            QTest::addRow("%s, no end marker", name) << jpeg.chopped(2);
            if (found.size() > 1) {
                QTest::addRow("%s, stray bytes between two scans", name)
                    << inserted(jpeg, found[found.size() / 2].end, stray);
            }
        }
    }
    void readsAsDjpegDoes() {
        QFETCH(QByteArray, bytes);
        const QString path = write(bytes);
        const QImage expected = QImage::fromData(output(QStringLiteral("djpeg"), {path}), "PPM");
        QCOMPARE(expected.size(), QSize(480, 320));
        QImage preview, full;
        const QString failure = errorOf([&] {
            const Photo photo = Photo::read(path, QStringLiteral("j"));
            preview = photo.preview;
            full = photo.fullImage();
        });
        QCOMPARE(failure, QString());
        QCOMPARE(preview.size(), QSize(420, 280));
        QVERIFY(full.convertToFormat(QImage::Format_RGB888) ==
                expected.convertToFormat(QImage::Format_RGB888));
    }

    // Coded data cut short anywhere, with or without an end marker written after the cut, is
    // refused: the decoder would fill the rest with grey, or with one flat colour.
    void refusesCutData_data() {
        QTest::addColumn<QByteArray>("bytes");
        for (const auto& [name, jpeg] : m_codings) {
            const QList<Scan> found = scans(jpeg);
            // The last scan of a progressive arithmetic file carries sparse AC bits, whose coded
            // data may end early in a whole file; its first carries the DC coefficients.
            const Scan cut =
                QByteArray(name).contains("arithmetic, progressive") ? found.first() : found.last();
            const QByteArray half = jpeg.left(cut.data + (cut.end - cut.data) / 2);
            QTest::addRow("%s, cut in a scan", name) << half;
            QTest::addRow("%s, cut in a scan, end marker after it", name) << half + endMarker;
            if (found.size() > 1) {
                const QByteArray first = jpeg.left(found.first().end);
                QTest::addRow("%s, cut after its first scan", name) << first;
                QTest::addRow("%s, cut after its first scan, end marker after it", name) << first + endMarker;
            }
        }
    }
    void refusesCutData() {
        QFETCH(QByteArray, bytes);
        const QString path = write(bytes);
        QCOMPARE(errorOf([&] { Photo::read(path, QStringLiteral("j")); }), undecodable);
    }
};

QTEST_GUILESS_MAIN(JpegFilesTest)
#include "tst_jpegfiles.moc"
