// JPEG files as cjpeg writes them, one picture in each coding: read pixel for pixel as djpeg
// decodes them, also with bytes the decoder skips around their coded data, without their end
// marker or with scan scripts that leave bits unsent; refused when their coded data is cut short
// or damaged, or else read as the undamaged picture.
#include "calmscene.h"
#include "core/imagereading.h"
#include "core/photo.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString undecodable = QStringLiteral("Bu görsel biçimi sistem tarafından okunamadı.");
const QByteArray stray("\0\0\0\0\0\0\0\0 padding \x12\x34\x56", 20);
const QByteArray endMarker("\xff\xd9");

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

QImage rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB888);
}

// The picture djpeg decodes from the bytes, through a file.
QImage djpeg(const QString& path) {
    return rgb(QImage::fromData(output(QStringLiteral("djpeg"), {path}), "PPM"));
}

} // namespace

class JpegFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Each coding of the scene as cjpeg writes it, by name; the progressive ones in several scans.
    QList<std::pair<const char*, QByteArray>> m_codings;
    QHash<int, QImage> m_originals; // djpeg's picture of each coding, as it is needed
    QByteArray m_oneRestart;        // arithmetic, one restart marker after 12 of 20 block rows

    QString writeScript(const char* name, const QByteArray& text) const {
        const QString path = m_dir.filePath(QLatin1String(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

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
        QVERIFY(calmScene({480, 320}).save(picture, "PPM"));
        const QString script = writeScript("components.txt", "0;\n1;\n2;\n");
        // Scan scripts that leave the last bits of some coefficients unsent, and the higher
        // frequencies of some components: valid files, as an encoder may choose to write.
        const QString partial =
            writeScript("partial.txt", "0,1,2: 0-0, 0, 1;\n0: 1-5, 0, 2;\n2: 1-63, 0, 1;\n"
                                       "1: 1-9, 0, 0;\n0: 6-63, 0, 2;\n0: 1-63, 2, 1;\n");
        const QString dcOnly = writeScript("dc.txt", "0,1,2: 0-0, 0, 0;\n");
        const std::pair<const char*, QStringList> codings[] = {
            {"baseline", {}},
            {"restart intervals", {QStringLiteral("-restart"), QStringLiteral("1")}},
            {"progressive", {QStringLiteral("-progressive")}},
            {"components in scans of their own", {QStringLiteral("-scans"), script}},
            {"arithmetic", {QStringLiteral("-arithmetic")}},
            {"arithmetic with restart intervals",
             {QStringLiteral("-arithmetic"), QStringLiteral("-restart"), QStringLiteral("1")}},
            {"arithmetic, progressive", {QStringLiteral("-arithmetic"), QStringLiteral("-progressive")}},
            {"partial scan script", {QStringLiteral("-scans"), partial}},
            {"arithmetic, partial scan script",
             {QStringLiteral("-arithmetic"), QStringLiteral("-scans"), partial}},
            {"DC coefficients only", {QStringLiteral("-scans"), dcOnly}},
        };
        for (const auto& [name, options] : codings) {
            const QByteArray jpeg = output(QStringLiteral("cjpeg"), options + QStringList{picture});
            QVERIFY2(jpeg.endsWith(endMarker) && !scans(jpeg).isEmpty(), name);
            m_codings.append({name, jpeg});
        }
        m_oneRestart =
            output(QStringLiteral("cjpeg"), {QStringLiteral("-arithmetic"), QStringLiteral("-restart"),
                                             QStringLiteral("12"), picture});
        QVERIFY(m_oneRestart.contains("\xff\xd0") && !m_oneRestart.contains("\xff\xd1"));
    }

    // Bytes the decoder skips, before the end marker or between two scans, and a file that ends
    // after its last row without the end marker leave every pixel as coded. So does a scan script
    // that stops before the last bits, as a progressive file ended after its first scan does.
    void readsAsDjpegDoes_data() {
        QTest::addColumn<QByteArray>("bytes");
        for (const auto& [name, jpeg] : m_codings) {
            const QList<Scan> found = scans(jpeg);
            const bool partial = QByteArray(name).contains("partial") || QByteArray(name).contains("DC");
            QTest::addRow("%s, whole", name) << jpeg;
            QTest::addRow("%s, stray bytes before the end marker", name)
                << inserted(jpeg, jpeg.size() - 2, stray);
            QTest::addRow("%s, zeros before the end marker", name)
                << inserted(jpeg, jpeg.size() - 2, QByteArray(600, '\0'));
            if (!partial) // else no different from a file cut between two scans
                QTest::addRow("%s, no end marker", name) << jpeg.chopped(2);
            if (found.size() > 1) {
                QTest::addRow("%s, stray bytes between two scans", name)
                    << inserted(jpeg, found[found.size() / 2].end, stray);
            }
            if (found.size() > 1 && QByteArray(name).contains("progressive"))
                QTest::addRow("%s, ended after its first scan", name)
                    << jpeg.left(found.first().end) + endMarker;
        }
    }
    void readsAsDjpegDoes() {
        QFETCH(QByteArray, bytes);
        const QString path = write(bytes);
        const QImage expected = djpeg(path);
        QCOMPARE(expected.size(), QSize(480, 320));
        QImage preview, full;
        const QString failure = errorOf([&] {
            const Photo photo = Photo::read(path, QStringLiteral("j"));
            preview = photo.preview;
            full = photo.fullImage();
        });
        QCOMPARE(failure, QString());
        QCOMPARE(preview.size(), QSize(420, 280));
        QVERIFY(rgb(full) == expected);
    }

    // Coded data cut short anywhere, with or without an end marker written after the cut, is
    // refused: the decoder would fill the rest with grey, or with one flat colour. So are restart
    // markers in a picture that has no restart interval.
    void refusesCutData_data() {
        QTest::addColumn<QByteArray>("bytes");
        for (const auto& [name, jpeg] : m_codings) {
            const QList<Scan> found = scans(jpeg);
            // The later scans of a progressive arithmetic file carry sparse AC bits, whose coded
            // data may end early in a whole file; its first carries the DC coefficients.
            const Scan cut = QByteArray(name).contains("arithmetic, p") ? found.first() : found.last();
            const QByteArray half = jpeg.left(cut.data + (cut.end - cut.data) / 2);
            QTest::addRow("%s, cut in a scan", name) << half;
            QTest::addRow("%s, cut in a scan, end marker after it", name) << half + endMarker;
            if (found.size() > 1) {
                const QByteArray first = jpeg.left(found.first().end);
                QTest::addRow("%s, cut after its first scan", name) << first;
                if (!QByteArray(name).contains("progressive") && !QByteArray(name).contains("partial"))
                    QTest::addRow("%s, cut after its first scan, end marker after it", name)
                        << first + endMarker;
            }
            const qsizetype interval = jpeg.indexOf("\xff\xdd\x00\x04");
            if (interval > 0)
                QTest::addRow("%s, restart markers without an interval", name)
                    << QByteArray(jpeg).remove(interval, 6);
        }
        // The decoder reads the rest of the scan after the marker as zeros, then skips it.
        QTest::addRow("arithmetic, one restart marker without an interval")
            << QByteArray(m_oneRestart).remove(m_oneRestart.indexOf("\xff\xdd\x00\x04"), 6);
    }
    void refusesCutData() {
        QFETCH(QByteArray, bytes);
        const QString path = write(bytes);
        QCOMPARE(errorOf([&] { Photo::read(path, QStringLiteral("j")); }), undecodable);
    }

    // Damaged coded data leads the decoder astray: it finds codes that are corrupt, or blocks
    // beyond anything an encoder gives, or ends its rows early and skips the rest of the scan as
    // if it were padding. Each file is refused, or read with every pixel djpeg decodes from the
    // undamaged file. Damage that keeps the decoder in step with the blocks and leaves each
    // within range is seen by no decoder: djpeg says nothing of it, and it reads as djpeg reads it.
    void damagedReadsAsTheOriginalOrNot_data() {
        QTest::addColumn<int>("coding");
        QTest::addColumn<QByteArray>("bytes");
        QRandomGenerator random(39);
        const auto randomBytes = [&random](qsizetype count) {
            QByteArray bytes(count, '\0');
            for (char& byte : bytes)
                byte = char(random.bounded(256));
            return bytes;
        };
        for (int coding = 0; coding < m_codings.size(); ++coding) {
            const auto& [name, jpeg] = m_codings[coding];
            const QList<Scan> found = scans(jpeg);
            const qsizetype start = found.first().data, span = found.last().end - start;
            for (const int percent : {20, 50, 80}) {
                const qsizetype at = start + span * percent / 100;
                QTest::addRow("%s, bytes inserted at %d %%", name, percent)
                    << coding << QByteArray(jpeg).insert(at, randomBytes(1 + random.bounded(16)));
                QTest::addRow("%s, bytes deleted at %d %%", name, percent)
                    << coding << QByteArray(jpeg).remove(at, 1 + random.bounded(16));
                QTest::addRow("%s, 8 bytes overwritten at %d %%", name, percent)
                    << coding << QByteArray(jpeg).replace(at, 8, randomBytes(8));
                QByteArray flipped = jpeg;
                flipped[at] = char(flipped[at] ^ (1 << random.bounded(8)));
                QTest::addRow("%s, a bit flipped at %d %%", name, percent) << coding << flipped;
                QTest::addRow("%s, cut at %d %%, end marker after it", name, percent)
                    << coding << jpeg.left(at) + endMarker;
            }
        }
    }
    void damagedReadsAsTheOriginalOrNot() {
        QFETCH(int, coding);
        QFETCH(QByteArray, bytes);
        if (!m_originals.contains(coding))
            m_originals.insert(coding, djpeg(write(m_codings[coding].second)));
        const QString path = write(bytes);
        QImage full;
        const QString failure = errorOf([&] { full = Photo::read(path, QStringLiteral("j")).fullImage(); });
        if (!failure.isEmpty()) {
            QCOMPARE(failure, undecodable);
            return;
        }
        if (rgb(full) == m_originals.value(coding))
            return;
        QProcess decoder;
        decoder.start(QStringLiteral("djpeg"),
                      {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path});
        QVERIFY(decoder.waitForFinished(20000));
        QVERIFY2(decoder.readAllStandardError().isEmpty(),
                 "read with pixels the undamaged file does not have");
        QVERIFY(rgb(full) == djpeg(path));
    }

    // A block whose DC coefficient no 8-bit picture gives, as corrupt data in step with the blocks
    // leaves behind, is refused; one at the edge of the range is read. Coded by hand: an 8 x 8
    // grey picture of one block, quantisation steps of 1.
    void refusesBlocksNoEncoderGives_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("read");
        // The DC category's 4-bit code, the difference's bits, the end of the block (0), padding.
        QTest::addRow("DC +1016") << QByteArray("\xaf\xe1") << true;     // 1010 1111111000 0 1
        QTest::addRow("DC +2047") << QByteArray("\xbf\xfe") << false;    // 1011 11111111111 0
        QTest::addRow("DC -2047") << QByteArray("\xb0\x00", 2) << false; // 1011 00000000000 0
    }
    void refusesBlocksNoEncoderGives() {
        QFETCH(QByteArray, data);
        QFETCH(bool, read);
        QByteArray jpeg("\xff\xd8\xff\xdb\x00\x43\x00", 7);
        jpeg += QByteArray(64, '\x01');
        jpeg += QByteArray("\xff\xc0\x00\x0b\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
        // DC categories 0 to 11 in codes of four bits; AC: the end of the block alone, as 0.
        jpeg += QByteArray("\xff\xc4\x00\x1f\x00\x00\x00\x00\x0c", 9) + QByteArray(12, '\0');
        for (char category = 0; category < 12; ++category)
            jpeg += category;
        jpeg += QByteArray("\xff\xc4\x00\x14\x10\x01", 6) + QByteArray(15, '\0') + QByteArray(1, '\0');
        jpeg += QByteArray("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10) + data + endMarker;
        const QString path = write(jpeg);
        QCOMPARE(djpeg(path).size(), QSize(8, 8));
        const QString failure = errorOf([&] { Photo::read(path, QStringLiteral("j")).fullImage(); });
        QCOMPARE(failure, read ? QString() : undecodable);
    }
};

QTEST_GUILESS_MAIN(JpegFilesTest)
#include "tst_jpegfiles.moc"
