#include "core/imagereading.h"
#include "core/photo.h"
#include "cornercheck.h"
#include "procstatus.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <libheif/heif.h>

namespace {

// Qt reads GIF but cannot write it. This writer keeps LZW from ever growing past 9-bit codes
// by sending a clear code before every 254 literal pixels, which any decoder accepts. The one
// frame lies at the top left of a canvas of its own size unless another is given.
QByteArray gif(const QImage& source, QSize canvas = {}) {
    const QImage image = source.convertToFormat(QImage::Format_Indexed8);
    QList<QRgb> colours = image.colorTable();
    colours.resize(256);
    QByteArray out("GIF89a");
    const auto word = [&out](int value) { out.append(char(value & 0xff)).append(char(value >> 8)); };
    if (!canvas.isValid())
        canvas = image.size();
    word(canvas.width());
    word(canvas.height());
    out.append(char(0xf7)).append(2, '\0'); // a global table of 256 colours
    for (const QRgb colour : colours)
        out.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    out.append(',');
    word(0), word(0), word(image.width()), word(image.height());
    out.append('\0').append(char(8)); // no local table; 8-bit minimum code size

    QByteArray codes;
    quint32 pending = 0;
    int bits = 0;
    const auto put = [&](int code) {
        pending |= quint32(code) << bits;
        for (bits += 9; bits >= 8; bits -= 8, pending >>= 8)
            codes.append(char(pending & 0xff));
    };
    int run = 254;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x, ++run) {
            if (run == 254)
                put(256), run = 0;
            put(image.pixelIndex(x, y));
        }
    }
    put(257);
    if (bits)
        codes.append(char(pending));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out.append(char(block.size())).append(block);
    }
    return out.append('\0').append(';');
}

// A HEIC file made with libheif's HEVC encoder; the orientation becomes irot/imir boxes.
QByteArray heic(const QImage& source, heif_orientation orientation) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* picture = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    QByteArray bytes;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
        heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          &picture)
                .code == heif_error_Ok &&
        heif_image_add_plane(picture, heif_channel_interleaved, image.width(), image.height(), 8).code ==
            heif_error_Ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        for (int y = 0; y < image.height(); ++y)
            memcpy(plane + y * stride, image.constScanLine(y), size_t(image.width()) * 3);
        heif_encoder_set_lossy_quality(encoder, 80);
        heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* target) {
                               static_cast<QByteArray*>(target)->append(static_cast<const char*>(data),
                                                                        qsizetype(size));
                               return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                           }};
        if (heif_context_encode_image(context, picture, encoder, options, nullptr).code == heif_error_Ok)
            heif_context_write(context, &writer, &bytes);
    }
    heif_encoding_options_free(options);
    heif_image_release(picture);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

} // namespace

// Every supported format is told by its content: the work's copies are all named "*.image".
class PhotoFormatsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() {
        prepareImageReading();
        QVERIFY(m_dir.isValid());
    }

    void readsByContent_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("preview");
        QTest::addColumn<QColor>("topLeft");
        QTest::addColumn<QColor>("topRight");
        const QImage picture = quadrants({640, 480});
        const QSize size(640, 480), preview(420, 315);
        const QColor red(Qt::red), green(Qt::green), blue(Qt::blue);
        for (const char* format : {"jpeg", "png", "webp", "tiff", "bmp"})
            QTest::newRow(format) << encoded(picture, format) << size << preview << red << green;
        QTest::newRow("gif") << gif(picture) << size << preview << red << green;
        QTest::newRow("heic") << heic(picture, heif_orientation_normal) << size << preview << red << green;
        // libheif turns the picture while decoding; nothing is turned twice.
        QTest::newRow("heic turned right") << heic(picture, heif_orientation_rotate_90_cw) << QSize(480, 640)
                                           << QSize(315, 420) << blue << red;
    }
    void readsByContent() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QSize, preview);
        QFETCH(QColor, topLeft);
        QFETCH(QColor, topRight);
        QVERIFY(!bytes.isEmpty());
        const QString path = write(QStringLiteral("%1.image").arg(QTest::currentDataTag()), bytes);
        const Photo photo = Photo::read(path, QStringLiteral("p"));
        compareUpright(photo, size, preview, topLeft, topRight);
    }

    // When a GIF's canvas is over ten times its first frame (and 2,000 pixels), Qt reports the
    // frame's size but would still decode the whole canvas: the header's canvas is refused
    // before any decoding, so reading the file takes no memory to speak of.
    void refusesCanvasLargerThanFrame_data() {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QString>("message");
        const QString sizeUnreadable = QStringLiteral(
            "Görselin piksel boyutları okunamadı. Dosya eksik veya desteklenmeyen bir biçimde olabilir.");
        QTest::newRow("over the limit")
            << QSize(10, 2) << QSize(8000, 6000)
            << QStringLiteral("Görsel 8000 × 6000 piksel ve 40 megapiksel sınırını aşıyor.");
        QTest::newRow("largest canvas")
            << QSize(10, 2) << QSize(65535, 65535)
            << QStringLiteral("Görsel 65535 × 65535 piksel ve 40 megapiksel sınırını aşıyor.");
        QTest::newRow("preview at frame size") << QSize(10, 2) << QSize(2100, 2100) << sizeUnreadable;
        QTest::newRow("preview scaled") << QSize(500, 50) << QSize(5100, 50) << sizeUnreadable;
        // A side of nothing is no canvas to go by: the decoder's own size is judged instead.
        QTest::newRow("canvas of no height") << QSize(1, 1) << QSize(5000, 0) << sizeUnreadable;
        QTest::newRow("canvas of no width") << QSize(1, 1) << QSize(0, 5000) << sizeUnreadable;
    }
    void refusesCanvasLargerThanFrame() {
        QFETCH(QSize, frame);
        QFETCH(QSize, canvas);
        QFETCH(QString, message);
        const QString path = write(QStringLiteral("canvas.image"), gif(quadrants(frame), canvas));
        resetPeak();
        const qint64 before = statusKilobytes("VmHWM:");
        QCOMPARE(errorOf([&] { Photo::read(path, QStringLiteral("p")); }), message);
        QVERIFY2(statusKilobytes("VmHWM:") - before < 8 * 1024, qPrintable(QString::number(statusKilobytes("VmHWM:") - before)));
    }

    // The same file, swapped in after the photo was read, does not print either.
    void fullImageRefusesCanvasLargerThanFrame() {
        const QString path = write(QStringLiteral("swapped.image"), gif(quadrants({10, 2})));
        const Photo photo = Photo::read(path, QStringLiteral("p"));
        write(QStringLiteral("swapped.image"), gif(quadrants({10, 2}), {8000, 6000}));
        QCOMPARE(errorOf([&] { photo.fullImage(); }), QStringLiteral("Kaynak dosya baskı için açılamadı."));
    }
};

QTEST_GUILESS_MAIN(PhotoFormatsTest)
#include "tst_photoformats.moc"
