/*
 * Tests that Photo::read turns files into upright photos with previews, turns damaged, oversized
 * or non-image files into exact error descriptions, and cuts titles and takes ids from file names.
 * The helpers in the anonymous namespace edit encoded JPEG bytes in place to make damaged or oddly
 * tagged files. Each test writes its bytes into a temporary directory through write(), reads them,
 * and compares the result. Some tests then change the file after reading to check that fullImage()
 * decodes the file again rather than keeping pixels from the first read. PhotoTransform equality
 * is checked field by field.
 */
#include "core/error.h"
#include "core/imagereading.h"
#include "core/photo.h"
#include "cornercheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

// Lets PhotoTransform values travel through QTest::addColumn and QFETCH in transformEquality.
Q_DECLARE_METATYPE(PhotoTransform)

namespace {

// The errors' descriptions are compared as whole strings, so any change to their wording fails
// these tests.
const QString notAnImage = QStringLiteral("Alınan dosya okunabilir bir görsel değil.");
const QString noPixelSize = QStringLiteral(
    "Görselin piksel boyutları okunamadı. Dosya eksik veya desteklenmeyen bir biçimde olabilir.");
const QString undecodable = QStringLiteral("Bu görsel biçimi sistem tarafından okunamadı.");
const QString notPrintable = QStringLiteral("Kaynak dosya baskı için açılamadı.");

// A single colour encodes to a small file even at 8000 × 5001, which keeps the size-limit fixtures
// cheap.
QImage flat(const QSize& size, QImage::Format format) {
    QImage image(size, format);
    image.fill(QColor(40, 110, 190));
    return image;
}

// A JPEG with an EXIF segment that holds nothing but the orientation tag.
QByteArray withOrientation(QByteArray jpeg, int orientation) {
    QByteArray exif("Exif\0\0MM\0\x2a\0\0\0\x08", 14); // big-endian TIFF header, first IFD at 8
    exif.append("\0\x01\x01\x12\0\x03\0\0\0\x01", 10); // one entry: tag 0x0112, SHORT, count 1
    // The SHORT value sits big-endian in the first two bytes of its 4-byte field, padded with two
    // zeros; the last four zeros say there is no next IFD.
    exif.append(char(0)).append(char(orientation)).append(2, '\0').append(4, '\0');
    // The APP1 length counts its own two bytes: 14 + 10 + 8 = 32 bytes of EXIF plus 2 gives 34.
    const int length = int(exif.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(exif);
    // Both the EXIF segment and the JFIF segment sit after the start-of-image marker; the EXIF one
    // comes first.
    return jpeg.insert(2, segment); // right after the start-of-image marker
}

// The JPEG with a stretch of its compressed pixels overwritten, its headers left whole.
QByteArray broken(QByteArray jpeg) {
    // Only the entropy-coded data after the scan header is touched, so the headers still give size
    // and format.
    const qsizetype scan = jpeg.lastIndexOf("\xff\xda"); // start of the (last) scan
    qsizetype from = scan + (jpeg.size() - scan) / 2;
    // Starting where the previous byte is not 0xff keeps the overwrite from pairing with a 0xff
    // into a marker; the written 0xfe bytes form no marker themselves.
    while (jpeg[from - 1] == char(0xff))
        ++from;
    for (qsizetype i = from; i < from + 64; ++i)
        jpeg[i] = char(0xfe);
    return jpeg;
}

// The JPEG with its scan header's spectral end (Se) at 0, as some baseline files have it: the
// decoder warns about it and decodes the scan all the same.
QByteArray zeroSpectralEnd(QByteArray jpeg) {
    // The scan header holds its 2-byte length, the component count at +4, two bytes per component,
    // then Ss and Se; the index below lands on Se.
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    const int components = uchar(jpeg[scan + 4]);
    jpeg[scan + 5 + 2 * components + 1] = 0;
    return jpeg;
}

// The JPEG claiming a JFIF version the decoder does not know, which it warns about in the header.
QByteArray jfifVersion(QByteArray jpeg, char major, char minor) {
    // The version offsets assume the JFIF APP0 segment comes right after the start-of-image
    // marker; any other layout aborts the run, so no wrong bytes are patched.
    if (jpeg.mid(6, 5) != QByteArray("JFIF\0", 5))
        qFatal("no JFIF segment after the start of image");
    jpeg[11] = major;
    jpeg[12] = minor;
    return jpeg;
}

// The JPEG cut after `kept` of its (last) scan's compressed data.
QByteArray cutInScan(const QByteArray& jpeg, double kept) {
    const qsizetype scan = jpeg.lastIndexOf("\xff\xda");
    // The scan header's length counts itself, so data is the first byte of compressed data. For
    // example, with data at 600 in a 10,600-byte file and kept 0.6, the first 6,600 bytes remain.
    const qsizetype data = scan + 2 + (uchar(jpeg[scan + 2]) << 8 | uchar(jpeg[scan + 3]));
    return jpeg.left(data + qsizetype((jpeg.size() - data) * kept));
}

// Aggregate initialization in PhotoTransform's declared field order.
PhotoTransform placement(QUuid id, std::optional<QRectF> frame, double zoom, qint64 turns, qint64 order) {
    return {id, frame, zoom, turns, order};
}

} // namespace

// Each slot reads real files from m_dir; the fixtures built in initTestCase are shared by every
// test and are never changed.
class PhotoTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_quadrants; // 4000 × 3000 JPEG without orientation
    QByteArray m_small;     // 64 × 48 PNG

    // Truncating lets a test overwrite a file it has already read under the same name. A failed or
    // short write aborts the whole run rather than testing a partial fixture.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }

    // A read that succeeds returns a text no error uses, so QCOMPARE shows it as a mismatch.
    // Exceptions other than Error are not caught.
    static QString failure(const QString& path) {
        try {
            Photo::read(path, QStringLiteral("x"));
        } catch (const Error& error) {
            return error.description();
        }
        return QStringLiteral("(read)");
    }

private slots:
    void initTestCase() {
        // Runs before any read, since every test reads through Photo.
        prepareImageReading();
        QVERIFY(m_dir.isValid());
        m_quadrants = encoded(quadrants({4000, 3000}), "jpeg", 80);
        m_small = encoded(quadrants({64, 48}), "png");
    }

    // Corners are those seen after the photo is turned upright. For 6, the stored top-left (red)
    // ends up top-right. The preview's long side is 420, so 3000 × 420 / 4000 gives 315.
    void readsUpright_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("preview");
        QTest::addColumn<QColor>("topLeft");
        QTest::addColumn<QColor>("topRight");
        const QColor red(Qt::red), green(Qt::green), blue(Qt::blue), white(Qt::white);
        QTest::newRow("none") << 0 << QSize(4000, 3000) << QSize(420, 315) << red << green;
        QTest::newRow("half turn (3)") << 3 << QSize(4000, 3000) << QSize(420, 315) << white << blue;
        QTest::newRow("quarter turn right (6)") << 6 << QSize(3000, 4000) << QSize(315, 420) << blue << red;
        QTest::newRow("quarter turn left (8)") << 8 << QSize(3000, 4000) << QSize(315, 420) << green << white;
        QTest::newRow("mirrored (2)") << 2 << QSize(4000, 3000) << QSize(420, 315) << green << red;
        QTest::newRow("mirrored, quarter turn left (5)")
            << 5 << QSize(3000, 4000) << QSize(315, 420) << red << blue;
        QTest::newRow("mirrored, quarter turn right (7)")
            << 7 << QSize(3000, 4000) << QSize(315, 420) << white << green;
    }
    void readsUpright() {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(QSize, preview);
        QFETCH(QColor, topLeft);
        QFETCH(QColor, topRight);
        // Orientation 0 stands for a file with no EXIF segment at all, not for a tag holding 0.
        const QByteArray bytes = orientation ? withOrientation(m_quadrants, orientation) : m_quadrants;
        const Photo photo = Photo::read(write(QStringLiteral("turned.jpg"), bytes), QStringLiteral("t"));
        compareUpright(photo, size, preview, topLeft, topRight);
    }

    void newPhotoHasNoPlacement() {
        const QString path = write(QStringLiteral("plain.png"), m_small);
        const Photo photo = Photo::read(path, QStringLiteral("Deniz"));
        QCOMPARE(photo.file, path);
        QCOMPARE(photo.title, QStringLiteral("Deniz"));
        // A freshly read photo carries only its file and title; every placement field keeps its
        // default.
        QVERIFY(!photo.copyGroup && !photo.fitEntireImage && !photo.scanEnhance && !photo.frame);
        QCOMPARE(photo.zoom, 1.0);
        QCOMPARE(photo.quarterTurns, 0);
        QCOMPARE(photo.layerOrder, 0);
        QCOMPARE(photo.preview.size(), QSize(64, 48)); // small images are not enlarged
    }

    void refusesFiles_data() {
        QTest::addColumn<QString>("name");
        // An empty but non-null array still writes an empty file, as in "empty file".
        QTest::addColumn<QByteArray>("bytes"); // null: no file at all
        QTest::addColumn<QString>("message");
        const QByteArray jpeg = encoded(quadrants({64, 48}), "jpeg");
        const QByteArray mp4("\0\0\0\x18"
                             "ftypisom\0\0\x02\0isomiso2",
                             24);
        const QByteArray heic = QByteArray("\0\0\0\x18"
                                           "ftypheic\0\0\0\0mif1heic",
                                           24) +
                                QByteArray(64, '\0');
        // 8000 × 5000 is exactly 40,000,000 pixels and is read in readsFortyMegapixels, so one
        // more row (40,008,000) is refused.
        const QString tooLarge =
            QStringLiteral("Görsel 8000 × 5001 piksel ve 40 megapiksel sınırını aşıyor.");
        const QString tooLargeStored =
            QStringLiteral("Görsel 5001 × 8000 piksel ve 40 megapiksel sınırını aşıyor.");
        QTest::newRow("text named .jpg")
            << "notes.jpg" << QByteArray("Bu bir fotoğraf değil.\n") << notAnImage;
        QTest::newRow("no file") << "absent.jpg" << QByteArray() << notAnImage;
        QTest::newRow("empty file") << "empty.image" << QByteArray("") << notAnImage;
        QTest::newRow("video box") << "clip.image" << mp4 << notAnImage;
        // Forty bytes end before the size can be read, so the read fails at the size stage, not
        // the detection stage.
        QTest::newRow("jpeg cut in its header") << "cut.jpg" << jpeg.left(40) << noPixelSize;
        QTest::newRow("heif box without an image") << "empty.heic" << heic << noPixelSize;
        // Dropping 20 bytes removes more than PNG's 12-byte end chunk, so the pixel data itself is
        // cut.
        QTest::newRow("png cut in its pixels") << "cut.png" << m_small.chopped(20) << undecodable;
        // The JPEG decoder fills what is missing or broken with grey and only logs a warning.
        const QByteArray detailed = encoded(quadrants({640, 480}), "jpeg", 95);
        QTest::newRow("jpeg cut in its pixels")
            << "cut.jpg" << detailed.left(detailed.size() / 2) << undecodable;
        QTest::newRow("jpeg with broken pixels") << "broken.jpg" << broken(detailed) << undecodable;
        // The same damage after a harmless warning, which used to be the only one heard.
        QTest::newRow("jpeg cut after a scan header warning")
            << "cut.jpg" << cutInScan(zeroSpectralEnd(detailed), 0.6) << undecodable;
        QTest::newRow("jpeg with broken pixels after a scan header warning")
            << "broken.jpg" << broken(zeroSpectralEnd(detailed)) << undecodable;
        QTest::newRow("jpeg cut after a JFIF version warning")
            << "cut.jpg" << cutInScan(jfifVersion(detailed, 2, 1), 0.6) << undecodable;
        QTest::newRow("8000 x 5001") << "wide.jpg"
                                     << encoded(flat({8000, 5001}, QImage::Format_Grayscale8), "jpeg", 10)
                                     << tooLarge;
        // The message names the stored size, before the orientation turns it.
        QTest::newRow("5001 x 8000 shown turned")
            << "tall.jpg"
            << withOrientation(encoded(flat({5001, 8000}, QImage::Format_Grayscale8), "jpeg", 10), 6)
            << tooLargeStored;
    }
    void refusesFiles() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // With no bytes, nothing is written and the path names a file that does not exist.
        const QString path = bytes.isNull() ? m_dir.filePath(name) : write(name, bytes);
        QCOMPARE(failure(path), message);
    }

    // Warnings about the headers alone leave a whole picture.
    void readsDespiteHeaderWarnings_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray jpeg = encoded(quadrants({640, 480}), "jpeg", 95);
        QTest::newRow("scan header") << zeroSpectralEnd(jpeg);
        QTest::newRow("JFIF version") << jfifVersion(jpeg, 2, 1);
    }
    void readsDespiteHeaderWarnings() {
        QFETCH(QByteArray, bytes);
        const Photo photo = Photo::read(write(QStringLiteral("warned.jpg"), bytes), QStringLiteral("w"));
        // 480 × 420 / 640 gives the 315-pixel preview height.
        compareUpright(photo, {640, 480}, {420, 315}, Qt::red, Qt::green);
    }

    void readsFortyMegapixels() {
        const QString path =
            write(QStringLiteral("forty.jpg"), encoded(flat({8000, 5000}, QImage::Format_RGB32), "jpeg", 10));
        const Photo photo = Photo::read(path, QStringLiteral("40 MP"));
        QCOMPARE(QSize(int(photo.width), int(photo.height)), QSize(8000, 5000));
        // 5000 × 420 / 8000 is 262.5, which the preview rounds up to 263.
        QCOMPARE(photo.preview.size(), QSize(420, 263));
        QCOMPARE(photo.fullImage().size(), QSize(8000, 5000)); // beyond Qt's default allocation limit
    }

    void fullImageNeedsItsFile_data() {
        // Every row first reads a good file successfully, then changes it on disk before
        // fullImage() is called.
        QTest::addColumn<QByteArray>("replacement"); // null: the file is removed
        const QByteArray jpeg = encoded(quadrants({640, 480}), "jpeg", 95);
        QTest::newRow("removed") << QByteArray();
        QTest::newRow("replaced by text") << QByteArray("artık bir görsel değil");
        QTest::newRow("cut short") << jpeg.left(jpeg.size() / 2);
        QTest::newRow("broken") << broken(jpeg);
        QTest::newRow("cut short after a scan header warning") << cutInScan(zeroSpectralEnd(jpeg), 0.6);
        QTest::newRow("cut short after a JFIF version warning") << cutInScan(jfifVersion(jpeg, 2, 1), 0.6);
    }
    void fullImageNeedsItsFile() {
        QFETCH(QByteArray, replacement);
        const QString path = write(QStringLiteral("gone.image"), encoded(quadrants({640, 480}), "jpeg", 95));
        const Photo photo = Photo::read(path, QStringLiteral("g"));
        if (replacement.isNull())
            QVERIFY(QFile::remove(path));
        else
            write(QStringLiteral("gone.image"), replacement);
        try {
            photo.fullImage();
            // Reached only if fullImage() returned without throwing.
            QFAIL("decoded a missing file");
        } catch (const Error& error) {
            QCOMPARE(error.description(), notPrintable);
        }
    }

    // The 300 limit counts user-visible characters, not UTF-16 units. 301 families, each several
    // code points joined, keep 300 whole families. 350 accented letters keep 300 letters, each
    // with its accent.
    void cutsTitles_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        const QString family = QStringLiteral("👨‍👩‍👧‍👦");
        const QString flag = QStringLiteral("🇹🇷");
        const QString accented = QStringLiteral("e\u0301");
        const QString thumb = QStringLiteral("👍🏽");
        QTest::newRow("350 letters") << QString(350, u'a') << QString(300, u'a');
        QTest::newRow("300 letters") << QString(300, u'ş') << QString(300, u'ş');
        QTest::newRow("short") << QStringLiteral("Yaz tatili") << QStringLiteral("Yaz tatili");
        QTest::newRow("families") << family.repeated(301) << family.repeated(300);
        QTest::newRow("flags") << flag.repeated(310) << flag.repeated(300);
        QTest::newRow("combining accents") << accented.repeated(350) << accented.repeated(300);
        // 299 letters plus one thumb make 300, so the second thumb goes whole, and the first keeps
        // its skin tone.
        QTest::newRow("emoji across the cut")
            << QString(299, u'a') + thumb + thumb << QString(299, u'a') + thumb;
    }
    void cutsTitles() {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(Photo::read(write(QStringLiteral("title.png"), m_small), title).title, expected);
    }

    void takesIdFromName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QUuid>("id"); // null: a new id on every read
        // QUuid parses both cases, so both rows expect the same id.
        const QUuid id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        QTest::newRow("upper case") << "6F9619FF-8B86-D011-B42D-00C04FC964FF.image" << id;
        QTest::newRow("lower case") << "6f9619ff-8b86-d011-b42d-00c04fc964ff.image" << id;
        QTest::newRow("no extension") << "6F9619FF-8B86-D011-B42D-00C04FC964FF" << id;
        // Only a bare UUID base name with at most one extension gives the id; braces, a second
        // extension or a plain name get a new id.
        QTest::newRow("braces") << "{6F9619FF-8B86-D011-B42D-00C04FC964FF}.image" << QUuid();
        QTest::newRow("two extensions") << "6F9619FF-8B86-D011-B42D-00C04FC964FF.copy.image" << QUuid();
        QTest::newRow("plain name") << "beach.png" << QUuid();
    }
    void takesIdFromName() {
        QFETCH(QString, name);
        QFETCH(QUuid, id);
        const QString path = write(name, m_small);
        // Reading twice tells an id taken from the name, which repeats, from a fresh id, which
        // differs each time.
        const QUuid first = Photo::read(path, name).id;
        const QUuid second = Photo::read(path, name).id;
        if (!id.isNull()) {
            QCOMPARE(first, id);
            QCOMPARE(second, id);
        } else {
            QVERIFY(!first.isNull());
            QVERIFY(first != second);
        }
    }

    void displayedPixels_data() {
        QTest::addColumn<qint64>("turns");
        QTest::addColumn<QSize>("size");
        QTest::newRow("0") << qint64(0) << QSize(4000, 3000);
        QTest::newRow("1") << qint64(1) << QSize(3000, 4000);
        QTest::newRow("2") << qint64(2) << QSize(4000, 3000);
        QTest::newRow("3") << qint64(3) << QSize(3000, 4000);
    }
    // Odd turn counts swap width and height; even ones keep the stored 4000 × 3000.
    void displayedPixels() {
        QFETCH(qint64, turns);
        QFETCH(QSize, size);
        Photo photo;
        photo.width = 4000;
        photo.height = 3000;
        photo.quarterTurns = turns;
        QCOMPARE(photo.displayedPixels(), size);
    }

    void transformOfPhoto() {
        Photo photo;
        photo.frame = QRectF(1, 2, 3, 4);
        photo.zoom = 1.5;
        photo.quarterTurns = 3;
        photo.layerOrder = 7;
        // of() must carry over the id together with the frame, zoom, turns and layer order.
        QVERIFY(PhotoTransform::of(photo) == placement(photo.id, QRectF(1, 2, 3, 4), 1.5, 3, 7));
    }

    void transformEquality_data() {
        QTest::addColumn<PhotoTransform>("a");
        QTest::addColumn<PhotoTransform>("b");
        QTest::addColumn<bool>("equal");
        const QUuid id = QUuid::createUuid();
        const QRectF frame(10, 20, 30, 40);
        const auto base = placement(id, frame, 1.25, 1, 2);
        const double nan = std::nan("");
        QTest::newRow("same") << base << placement(id, frame, 1.25, 1, 2) << true;
        QTest::newRow("both without frame")
            << placement(id, {}, 1, 0, 0) << placement(id, {}, 1, 0, 0) << true;
        QTest::newRow("other id") << base << placement(QUuid::createUuid(), frame, 1.25, 1, 2) << false;
        QTest::newRow("frame against none") << base << placement(id, {}, 1.25, 1, 2) << false;
        // QRectF's own == would call these the same.
        QTest::newRow("frame moved a hair")
            << base << placement(id, frame.translated(1e-13, 0), 1.25, 1, 2) << false;
        QTest::newRow("other zoom") << base << placement(id, frame, 1.5, 1, 2) << false;
        // The zoom is compared as a double, so NaN is unequal even to itself.
        QTest::newRow("not-a-number zoom")
            << placement(id, frame, nan, 1, 2) << placement(id, frame, nan, 1, 2) << false;
        QTest::newRow("other turns") << base << placement(id, frame, 1.25, 3, 2) << false;
        QTest::newRow("other order") << base << placement(id, frame, 1.25, 1, 5) << false;
    }
    void transformEquality() {
        QFETCH(PhotoTransform, a);
        QFETCH(PhotoTransform, b);
        QFETCH(bool, equal);
        // Checking both orders and != catches an operator that is not symmetric or a != that is
        // not the negation of ==.
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        QCOMPARE(a != b, !equal);
    }
};

// The tests need no GUI, so a core application hosts them; the moc include is needed because the
// Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(PhotoTest)
#include "tst_photo.moc"
