// A saved work whose JPEG photos carry bytes around their coded data, handed to the real program
// on a virtual X server as the desktop hands it a project.
#include "killfixture.h"
#include "testsupport.h"
#include "xwindows.h"

#include <QBuffer>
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

} // namespace

class PhotoScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        SKIP_WITHOUT_SCREEN();
    }

    // One photo with bytes before its end marker, one without an end marker: the work opens
    // with both, and no alert says the project could not be opened.
    void opensWorkOfWholePhotos() {
        HermeticStorage storage;
        QTemporaryDir sources;
        ProjectManifest manifest;
        manifest.title = QStringLiteral("Fotoğraflar");
        QHash<QUuid, QString> files;
        const std::pair<QString, QByteArray> photos[] = {
            {QStringLiteral("padded.jpg"), jpegEndingWith(QByteArray(16, '\0') + "\xff\xd9")},
            {QStringLiteral("unended.jpg"), jpegEndingWith({})},
        };
        for (const auto& [name, bytes] : photos) {
            QFile file(sources.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            const StoredPhoto photo{.id = QUuid::createUuid(), .title = name, .asset = name, .zoom = 1};
            files.insert(photo.id, file.fileName());
            manifest.photos.append(photo);
        }
        const QString bundle = storage.path() + QStringLiteral("/Fotograflar.vellumo");
        QCOMPARE(errorOf([&] { ProjectStore::save(manifest, files, bundle); }), QString());

        const std::unique_ptr<QProcess> program =
            startLayvo(QStringLiteral(LAYVO_BINARY), storage.path(), QStringLiteral("xcb"), {bundle});
        const bool opened = !focusWindow(QStringLiteral("^Fotoğraflar · "), waitMs).isEmpty();
        const QString alerts = visibleWindows(QStringLiteral("^Vellumo$"));
        killNow(*program);
        QVERIFY2(opened, "the work did not open");
        QVERIFY2(alerts.isEmpty(), "an alert is open");
    }
};

QTEST_MAIN(PhotoScreenTest)
#include "photoscreen.moc"
