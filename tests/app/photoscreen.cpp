// Saved works with JPEG photos, handed to the real program on a virtual X server as the desktop
// hands it a project: whole photos with bytes around their coded data or with a scan script that
// leaves bits unsent open; a photo whose coded data is damaged refuses the work with an alert.
#include "killfixture.h"
#include "testsupport.h"
#include "xwindows.h"

#include <QBuffer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace {

constexpr int waitMs = 20000;

// A whole JPEG whose end marker gave way to `tail`, as some cameras and programs write them.
QByteArray jpegEndingWith(const QByteArray& tail) {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 180));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", 90) || !bytes.endsWith("\xff\xd9"))
        qFatal("cannot encode the photo");
    return bytes.chopped(2) + tail;
}

// A camera-like picture, so that its coded data is dense.
QImage grainyPicture() {
    QImage image(640, 480, QImage::Format_RGB32);
    QRandomGenerator random(39);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(41u)) - 20;
            line[x] = qRgb(qBound(0, x / 3 + grain, 255), qBound(0, y / 2 + grain, 255),
                           qBound(0, 160 + grain, 255));
        }
    }
    return image;
}

QByteArray encoded(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", 90))
        qFatal("cannot encode the photo");
    return bytes;
}

// What a tool of libjpeg-turbo-progs says on its standard error about `input` and writes to its
// standard output; nothing when it did not run.
std::pair<QByteArray, QByteArray> libjpegTool(const QString& tool, const QStringList& arguments,
                                              const QByteArray& input) {
    QProcess process;
    process.start(tool, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.readAllStandardError(), process.readAllStandardOutput()};
}

// The photo with a few bytes inserted in its coded data where the decoder, led astray, finishes
// every row early and skips the rest of the scan: garbage that libjpeg reports only as
// "extraneous bytes before marker 0xd9". Empty when no such place is found.
QByteArray damagedPhoto() {
    const QByteArray whole = encoded(grainyPicture());
    for (int percent = 20; percent < 90; ++percent) {
        const QByteArray bytes = QByteArray(whole).insert(whole.size() * percent / 100, "\x5c\xe1\x07");
        const QByteArray said = libjpegTool(QStringLiteral("djpeg"), {}, bytes).first;
        if (said.contains("extraneous bytes before marker 0xd9") && !said.contains("Huffman"))
            return bytes;
    }
    return {};
}

// The photo with a progressive scan script that never sends the last bit of the coefficients.
QByteArray partialProgressivePhoto(const QString& folder) {
    const QString script = folder + QStringLiteral("/scans.txt");
    QFile file(script);
    const QByteArray scans("0,1,2: 0-0, 0, 1;\n0: 1-63, 0, 1;\n1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n");
    if (!file.open(QIODevice::WriteOnly) || file.write(scans) != scans.size())
        return {};
    file.close();
    return libjpegTool(QStringLiteral("jpegtran"), {QStringLiteral("-scans"), script},
                       encoded(grainyPicture()))
        .second;
}

// A saved work "Fotoğraflar" with the photos, in the storage's folder.
QString savedWork(const HermeticStorage& storage, const QList<std::pair<QString, QByteArray>>& photos) {
    QTemporaryDir sources;
    ProjectManifest manifest;
    manifest.title = QStringLiteral("Fotoğraflar");
    QHash<QUuid, QString> files;
    for (const auto& [name, bytes] : photos) {
        QFile file(sources.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        const StoredPhoto photo{.id = QUuid::createUuid(), .title = name, .asset = name, .zoom = 1};
        files.insert(photo.id, file.fileName());
        manifest.photos.append(photo);
    }
    const QString bundle = storage.path() + QStringLiteral("/Fotograflar.vellumo");
    return errorOf([&] { ProjectStore::save(manifest, files, bundle); }).isEmpty() ? bundle : QString();
}

} // namespace

class PhotoScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_SCREEN(); }

    // One photo with bytes before its end marker, one without an end marker, one whose scan script
    // leaves bits unsent: the work opens with all three, and no alert says it could not be opened.
    void opensWorkOfWholePhotos() {
        HermeticStorage storage;
        QTemporaryDir scratch;
        const QByteArray partial = partialProgressivePhoto(scratch.path());
        if (partial.isEmpty())
            QSKIP("needs jpegtran (libjpeg-turbo-progs)");
        const QString bundle = savedWork(
            storage, {
                         {QStringLiteral("padded.jpg"), jpegEndingWith(QByteArray(16, '\0') + "\xff\xd9")},
                         {QStringLiteral("unended.jpg"), jpegEndingWith({})},
                         {QStringLiteral("partial.jpg"), partial},
                     });
        QVERIFY(!bundle.isEmpty());

        const std::unique_ptr<QProcess> program =
            startLayvo(QStringLiteral(LAYVO_BINARY), storage.path(), QStringLiteral("xcb"), {bundle});
        const bool opened = !focusWindow(QStringLiteral("^Fotoğraflar · "), waitMs).isEmpty();
        const QString alerts = visibleWindows(QStringLiteral("^Vellumo$"));
        killNow(*program);
        QVERIFY2(opened, "the work did not open");
        QVERIFY2(alerts.isEmpty(), "an alert is open");
    }

    // A photo whose coded data is damaged is not put on the page as garbage: the work does not
    // open, and an alert says so.
    void refusesWorkOfDamagedPhoto() {
        HermeticStorage storage;
        const QByteArray damaged = damagedPhoto();
        if (damaged.isEmpty())
            QSKIP("needs djpeg (libjpeg-turbo-progs) and a place where the damage shows as extraneous bytes");
        const QString bundle = savedWork(storage, {{QStringLiteral("sound.jpg"), encoded(grainyPicture())},
                                                   {QStringLiteral("damaged.jpg"), damaged}});
        QVERIFY(!bundle.isEmpty());

        const std::unique_ptr<QProcess> program =
            startLayvo(QStringLiteral(LAYVO_BINARY), storage.path(), QStringLiteral("xcb"), {bundle});
        const QString alert = nextAlert(QString(), waitMs);
        const QString opened = visibleWindows(QStringLiteral("^Fotoğraflar · "));
        killNow(*program);
        QVERIFY2(!alert.isEmpty(), "no alert");
        QVERIFY2(opened.isEmpty(), "the work opened with the damaged photo");
    }
};

QTEST_MAIN(PhotoScreenTest)
#include "photoscreen.moc"
