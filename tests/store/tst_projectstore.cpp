/*
 * Exercises ProjectStore's save, read and asset lookup, loadProjectPhotos and a few fileops
 * helpers on real folders inside a fresh QTemporaryDir for each test. A save writes a bundle
 * folder holding project.json and an Assets folder of image copies. The tests check that a bundle
 * reads back equal, and that a failed save, read or load leaves a snapshot of the folder tree
 * unchanged. They also check that links, FIFOs and oversized files are refused. Later tests add a
 * thread swapping files during reads, concurrent saves into one destination, a disk observer that
 * sees each write, sync and rename, and forked children killed at each such step on FUSE disks.
 */
#include "core/error.h"
#include "core/filewrite.h"
#include "core/jsonread.h"
#include "core/photo.h"
#include "foldersnapshot.h"
#include "fusedisk.h"
#include "smalldisk.h"
#include "store/fileops.h"
#include "store/manifest.h"
#include "store/projectstore.h"
#include "store/recovery.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

// Largest source or asset size in bytes that is accepted: a file of exactly this size is copied or
// located, and one byte more is refused.
constexpr qint64 imageLimit = 20'971'520;
// Largest project.json size in bytes that read accepts; one byte more gives tooLargeMessage.
constexpr qint64 manifestLimit = 2'097'152;

// Messages matched exactly through errorOf. linkedMessage comes from the asset checks of assetURL
// and loading, unreadableMessage from reading a save's sources.
const QString linkedMessage = QStringLiteral("Projedeki kaynak görsel geçersiz veya 20 MB sınırını aşıyor.");
const QString pathMessage = QStringLiteral("Geçersiz görsel yolu.");
const QString notFolderMessage = QStringLiteral("Proje hedefi bir klasör paketi olmalı.");
const QString unreadableMessage = QStringLiteral("Kaynak görsel okunamadı.");
const QString tooLargeMessage = QStringLiteral("Proje kaydı çok büyük.");
const QString notAFileMessage = QStringLiteral("Proje kaydı normal bir dosya değil.");
const QString notImageMessage = QStringLiteral("Alınan dosya okunabilir bir görsel değil.");

// The text of the error for an errno, so rows can expect the exact wording of a system failure
// such as ENOENT.
QString systemMessage(int code) {
    return systemError(code).description();
}

// Creates missing parent folders, then saves a solid-colour PNG; a failing QVERIFY here returns
// only from the helper, and the test goes on with the failure recorded.
void writePng(const QString& path, const QSize& size, const QColor& color) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QVERIFY(image.save(path, "PNG"));
}

// Creates or truncates the file and writes exactly the given bytes, making parent folders first.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// QFile::resize pads a growing file with zero bytes, which brings a source to a size limit without
// writing image data.
void resize(const QString& path, qint64 size) {
    QVERIFY(QFile::resize(path, size));
}

// Makes a named pipe that only the owner can read and write; a plain open of it for reading waits
// until a writer appears.
void makeFifo(const QString& path) {
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// Builds a name of the form a save gives its working folder: the hidden prefix, an upper-case UUID
// from uuidText and .tmp. The stale-folder test relies on saves recognising exactly this form.
QString workingFolderName() {
    return QStringLiteral(".Vellumo-") + jsonread::uuidText(QUuid::createUuid()) + QStringLiteral(".tmp");
}

// folderSnapshot's view of the tree under folder, compared before and after an operation to show
// it changed nothing.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    return folderSnapshot(folder);
}

// Hidden entries bearing the working-folder prefix, so a test can check that none is left beside a
// bundle.
QStringList workingFolders(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".Vellumo-*")}, QDir::AllEntries | QDir::Hidden);
}

// A fresh random id and zoom 1, so the photo validates as long as its asset name is valid.
StoredPhoto storedPhoto(const QString& asset, const QString& title) {
    return StoredPhoto{.id = QUuid::createUuid(), .title = title, .asset = asset, .zoom = 1};
}

} // namespace

// What a save works with; a row of a data table may spoil any of it before the save.
struct SaveCase {
    // The test's temporary folder, which holds sources, bundles and everything that gets compared.
    QString root;
    ProjectManifest manifest{};
    // Sources are keyed by photo id; a row may remove one or point it somewhere else.
    QHash<QUuid, QString> sources{};
    // The bundle path; rows may point it at a plain file, a link or a name without the required
    // extension.
    QString destination;

    // Looks up photo i's source by its id; once a row removes the entry, this yields an empty
    // string.
    QString source(int i) const { return sources.value(manifest.photos[i].id); }
};
using SaveSetup = std::function<void(SaveCase&)>;
using BundleSetup = std::function<void(const QString& bundle)>;
// Registered so these function and enum types can travel in QTest data columns.
Q_DECLARE_METATYPE(SaveSetup)
Q_DECLARE_METATYPE(FuseDisk::Kind)
Q_DECLARE_METATYPE(BundleSetup)

class ProjectStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Absolute path of relative inside the current test's temporary folder.
    QString path(const QString& relative) const { return m_dir->filePath(relative); }

    // A manifest of the named assets, each with a PNG source of its own colour.
    SaveCase saveCase(const QStringList& assets,
                      const QString& destination = QStringLiteral("Work.vellumo")) {
        SaveCase c{.root = m_dir->path(), .destination = path(destination)};
        c.manifest.title = QStringLiteral("Sipariş");
        for (int i = 0; i < assets.size(); ++i) {
            c.manifest.photos.append(storedPhoto(assets[i], QStringLiteral("Foto %1").arg(i)));
            const QString source = path(QStringLiteral("sources/") + assets[i]);
            // Image i is 8 + i pixels wide with hue 40 * i, so every source has its own bytes, and
            // loadPhotos can tell the photos apart by width: the second is 9 wide.
            writePng(source, QSize(8 + i, 6), QColor::fromHsv(40 * i, 200, 200));
            c.sources.insert(c.manifest.photos[i].id, source);
        }
        // -1 is the selection of a manifest with no photos, 0 the first photo otherwise.
        c.manifest.selected = assets.isEmpty() ? -1 : 0;
        return c;
    }

    // A bundle counts as written when it reads back equal, its project.json holds exactly the
    // encoded bytes, each named asset matches its source byte for byte, Assets holds nothing more,
    // and no working folder stands beside it.
    static void checkBundle(const SaveCase& c) {
        const QString bundle = c.destination;
        QCOMPARE(ProjectStore::read(bundle), c.manifest);
        QFile json(bundle + QStringLiteral("/project.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        QCOMPARE(json.readAll(), c.manifest.encoded());
        QStringList assets;
        for (const StoredPhoto& photo : c.manifest.photos) {
            assets.append(photo.asset);
            QFile copy(bundle + QStringLiteral("/Assets/") + photo.asset);
            QFile source(c.sources.value(photo.id));
            QVERIFY(copy.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), source.readAll());
        }
        // Sorted so the check does not depend on the order in which the photos are listed.
        assets.sort();
        QCOMPARE(QDir(bundle + QStringLiteral("/Assets"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 assets);
        QCOMPARE(workingFolders(QFileInfo(bundle).path()), QStringList());
    }

private slots:
    // QTest calls init before every test function and every data row, so each case starts in an
    // empty temporary folder, and replacing the pointer removes the previous one.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The extension check ignores case, and save creates any missing parent folders.
    void saveWritesBundle_data() {
        QTest::addColumn<QString>("destination");
        QTest::newRow("plain") << QStringLiteral("Work.vellumo");
        QTest::newRow("capital extension") << QStringLiteral("Work.VELLUMO");
        QTest::newRow("missing parent folders") << QStringLiteral("Projects/2024/Work.Vellumo");
    }
    void saveWritesBundle() {
        QFETCH(QString, destination);
        // ..b.png shows that a name beginning with two dots is stored like any other.
        const SaveCase c = saveCase({QStringLiteral("a.png"), QStringLiteral("..b.png")}, destination);
        ProjectStore::save(c.manifest, c.sources, c.destination);
        checkBundle(c);
    }

    // The second save drops old.png and adds new.png, so checkBundle proves the first bundle was
    // fully replaced, down to its Assets listing.
    void saveReplacesExistingBundle() {
        SaveCase c = saveCase({QStringLiteral("old.png"), QStringLiteral("kept.png")});
        ProjectStore::save(c.manifest, c.sources, c.destination);
        c.manifest.photos.removeFirst();
        c.manifest.photos.append(storedPhoto(QStringLiteral("new.png"), QStringLiteral("Yeni")));
        writePng(path(QStringLiteral("sources/new.png")), QSize(3, 3), Qt::red);
        c.sources.insert(c.manifest.photos.last().id, path(QStringLiteral("sources/new.png")));
        c.manifest.title = QStringLiteral("Değişti");

        ProjectStore::save(c.manifest, c.sources, c.destination);
        checkBundle(c); // "old.png" is gone, no working folder is left
    }

    // Each row spoils one input while an earlier bundle already stands at the destination, and
    // expects save to throw the given message.
    void failedSaveChangesNothing_data() {
        QTest::addColumn<SaveSetup>("spoil");
        QTest::addColumn<QString>("message");
        QTest::newRow("invalid manifest") << SaveSetup([](SaveCase& c) { c.manifest.photos[1].zoom = 0; })
                                          << QStringLiteral("Projedeki fotoğraf kaydı geçersiz.");
        QTest::newRow("other extension")
            << SaveSetup([](SaveCase& c) { c.destination = c.root + QStringLiteral("/Work.vellumo.zip"); })
            << QStringLiteral("Proje uzantısı .vellumo olmalı.");
        QTest::newRow("no extension")
            << SaveSetup([](SaveCase& c) { c.destination = c.root + QStringLiteral("/Work"); })
            << QStringLiteral("Proje uzantısı .vellumo olmalı.");
        // The message names the missing photo by its title.
        QTest::newRow("no source for a photo")
            << SaveSetup([](SaveCase& c) { c.sources.remove(c.manifest.photos[1].id); })
            << QStringLiteral("Kaynak görsel bulunamadı: Foto 1");
        // The first image is already copied when the second turns out to be gone.
        QTest::newRow("source vanished")
            << SaveSetup([](SaveCase& c) { QFile::remove(c.source(1)); }) << systemMessage(ENOENT);
        // One byte over imageLimit is refused, against the accepted file in sourceAtSizeLimit.
        QTest::newRow("source one byte too large")
            << SaveSetup([](SaveCase& c) { resize(c.source(1), imageLimit + 1); }) << unreadableMessage;
        // A link is refused even though it leads to the valid PNG of photo 0.
        QTest::newRow("source is a link") << SaveSetup([](SaveCase& c) {
            QFile::remove(c.source(1));
            QFile::link(c.source(0), c.source(1));
        }) << unreadableMessage;
        // Handing the test root folder over as a source is refused with the same message as a
        // link.
        QTest::newRow("source is a folder")
            << SaveSetup([](SaveCase& c) { c.sources[c.manifest.photos[1].id] = c.root; })
            << unreadableMessage;
        QTest::newRow("destination is a plain file") << SaveSetup([](SaveCase& c) {
            c.destination = c.root + QStringLiteral("/Plain.vellumo");
            writeBytes(c.destination, "not a bundle");
        }) << notFolderMessage;
        // The link to the earlier bundle is refused rather than followed, so that bundle stays as
        // it was.
        QTest::newRow("destination is a link to a bundle") << SaveSetup([](SaveCase& c) {
            const QString linked = c.destination;
            c.destination = c.root + QStringLiteral("/Linked.vellumo");
            QFile::link(linked, c.destination);
        }) << notFolderMessage;
    }
    // The earlier bundle holds only the first photo and another title, so it differs from what the
    // spoilt save would write; the snapshot is taken after spoil, so only the save's own effects
    // count.
    void failedSaveChangesNothing() {
        QFETCH(SaveSetup, spoil);
        QFETCH(QString, message);
        // An earlier bundle stands at the destination with different contents.
        SaveCase c = saveCase({QStringLiteral("a.png"), QStringLiteral("b.png")});
        SaveCase earlier = c;
        earlier.manifest.photos.removeLast();
        earlier.manifest.title = QStringLiteral("Önceki");
        ProjectStore::save(earlier.manifest, earlier.sources, earlier.destination);

        spoil(c);
        const auto before = snapshot(m_dir->path());
        QCOMPARE(errorOf([&] { ProjectStore::save(c.manifest, c.sources, c.destination); }), message);
        QCOMPARE(snapshot(m_dir->path()), before);
        // Reading the earlier bundle back checks that it is still a valid, equal project, not only
        // that its bytes stayed put.
        QCOMPARE(ProjectStore::read(earlier.destination), earlier.manifest);
    }

    // A source of exactly imageLimit bytes is copied at its full size.
    void sourceAtSizeLimit() {
        SaveCase c = saveCase({QStringLiteral("a.png")});
        resize(c.source(0), imageLimit);
        ProjectStore::save(c.manifest, c.sources, c.destination);
        QCOMPARE(QFileInfo(c.destination + QStringLiteral("/Assets/a.png")).size(), imageLimit);
    }

    // Rows alter a freshly saved one-photo bundle and give the message read must raise, or none.
    void read_data() {
        QTest::addColumn<BundleSetup>("spoil");
        QTest::addColumn<QString>("message");
        // Appends spaces until project.json is exactly size bytes; trailing whitespace keeps the
        // JSON valid, so only the size can fail.
        const auto padTo = [](qint64 size) {
            return BundleSetup([size](const QString& bundle) {
                const QString json = bundle + QStringLiteral("/project.json");
                QFile file(json);
                QVERIFY(file.open(QIODevice::Append));
                file.write(QByteArray(size - file.size(), ' '));
            });
        };
        const auto replace = [](const QByteArray& bytes) {
            return BundleSetup([bytes](const QString& bundle) {
                writeBytes(bundle + QStringLiteral("/project.json"), bytes);
            });
        };
        QTest::newRow("as saved") << BundleSetup([](const QString&) {}) << QString();
        QTest::newRow("exactly at the limit") << padTo(manifestLimit) << QString();
        QTest::newRow("one byte over the limit") << padTo(manifestLimit + 1) << tooLargeMessage;
        // A link is refused for what it is, whatever it leads to.
        QTest::newRow("link to a large file") << BundleSetup([](const QString& bundle) {
            const QString json = bundle + QStringLiteral("/project.json");
            const QString big = bundle + QStringLiteral("/../big.json");
            QVERIFY(QFile::rename(json, big));
            resize(big, manifestLimit + 1);
            QVERIFY(QFile::link(big, json));
        }) << notAFileMessage;
        // Even a link to a valid copy of the manifest is refused.
        QTest::newRow("link to a manifest") << BundleSetup([](const QString& bundle) {
            const QString json = bundle + QStringLiteral("/project.json");
            const QString elsewhere = bundle + QStringLiteral("/../elsewhere.json");
            QVERIFY(QFile::copy(json, elsewhere));
            QFile::remove(json);
            QVERIFY(QFile::link(elsewhere, json));
        }) << notAFileMessage;
        // /dev/zero has no end of file, and the row expects the link to be refused before anything
        // is read.
        QTest::newRow("link to /dev/zero") << BundleSetup([](const QString& bundle) {
            const QString json = bundle + QStringLiteral("/project.json");
            QFile::remove(json);
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), json));
        }) << notAFileMessage;
        QTest::newRow("a FIFO") << BundleSetup([](const QString& bundle) {
            const QString json = bundle + QStringLiteral("/project.json");
            QFile::remove(json);
            makeFifo(json);
        }) << notAFileMessage;
        QTest::newRow("a folder") << BundleSetup([](const QString& bundle) {
            const QString json = bundle + QStringLiteral("/project.json");
            QFile::remove(json);
            QDir().mkdir(json);
        }) << notAFileMessage;
        // A missing manifest gives the plain ENOENT text.
        QTest::newRow("missing") << BundleSetup([](const QString& bundle) {
            QFile::remove(bundle + QStringLiteral("/project.json"));
        }) << systemMessage(ENOENT);
        QTest::newRow("not JSON") << replace("{") << QStringLiteral("Kayıt geçerli bir JSON metni değil.");
        // read validates after decoding: selected 5 is out of range for a bundle without photos.
        QTest::newRow("invalid selection")
            << replace(R"({"page":0,"photos":[],"selected":5,"title":"","version":1,"settings":)"
                       R"({"aspect":0,"count":4,"gap":3,"horizontal":false,"margin":8,"paper":"A4"}})")
            << QStringLiteral("Proje biçimi veya fotoğraf listesi geçersiz.");
    }
    // The snapshot is taken after spoil and compared afterwards, so read neither repairs nor
    // removes anything, whatever it refuses.
    void read() {
        QFETCH(BundleSetup, spoil);
        QFETCH(QString, message);
        const SaveCase c = saveCase({QStringLiteral("a.png")});
        ProjectStore::save(c.manifest, c.sources, c.destination);
        spoil(c.destination);
        const auto before = snapshot(m_dir->path());
        ProjectManifest manifest;
        QCOMPARE(errorOf([&] { manifest = ProjectStore::read(c.destination); }), message);
        if (message.isEmpty())
            QCOMPARE(manifest, c.manifest);
        QCOMPARE(snapshot(m_dir->path()), before);
    }

    // Each row names an asset, prepares the saved bundle and gives the expected message; on
    // success the result is the bundle's Assets path joined with the name.
    void assetURL_data() {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<BundleSetup>("setup");
        QTest::addColumn<QString>("message");
        const BundleSetup none = [](const QString&) {};
        const auto sized = [](qint64 size) {
            return BundleSetup(
                [size](const QString& bundle) { resize(bundle + QStringLiteral("/Assets/a.png"), size); });
        };
        QTest::newRow("image") << QStringLiteral("a.png") << none << QString();
        QTest::newRow("name beginning with two dots")
            << QStringLiteral("..a.png") << BundleSetup([](const QString& b) {
                   // Copies a.png to a name beginning with two dots, which must not be taken for a
                   // parent reference.
                   QFile::copy(b + QStringLiteral("/Assets/a.png"), b + QStringLiteral("/Assets/..a.png"));
               })
            << QString();
        QTest::newRow("exactly at the limit") << QStringLiteral("a.png") << sized(imageLimit) << QString();
        QTest::newRow("one byte over the limit")
            << QStringLiteral("a.png") << sized(imageLimit + 1) << linkedMessage;
        // A linked Assets folder is accepted, while a link inside it, a folder, a FIFO or an
        // oversized file is refused with linkedMessage.
        QTest::newRow("Assets is a link") << QStringLiteral("a.png") << BundleSetup([](const QString& b) {
            const QString elsewhere = b + QStringLiteral("/../Elsewhere");
            QVERIFY(QDir().rename(b + QStringLiteral("/Assets"), elsewhere));
            QVERIFY(QFile::link(elsewhere, b + QStringLiteral("/Assets")));
        }) << QString();
        QTest::newRow("link to a sibling") << QStringLiteral("b.png") << BundleSetup([](const QString& b) {
            QVERIFY(QFile::link(b + QStringLiteral("/Assets/a.png"), b + QStringLiteral("/Assets/b.png")));
        }) << linkedMessage;
        QTest::newRow("folder") << QStringLiteral("sub") << BundleSetup([](const QString& b) {
            QDir().mkdir(b + QStringLiteral("/Assets/sub"));
        }) << linkedMessage;
        QTest::newRow("FIFO") << QStringLiteral("f.png") << BundleSetup([](const QString& b) {
            makeFifo(b + QStringLiteral("/Assets/f.png"));
        }) << linkedMessage;
        // none.png does not exist, so the error is the ENOENT text rather than a name check.
        QTest::newRow("missing") << QStringLiteral("none.png") << none << systemMessage(ENOENT);
        QTest::newRow("name holding U+0000")
            << QStringLiteral("a.png") + QChar(0) + QStringLiteral("x") << none << pathMessage;
        QTest::newRow("name holding a lone surrogate")
            << QStringLiteral("a.png") + QChar(0xD800) << none << pathMessage;
        // Names that are empty, . or .., or that hold a forward or back slash, are refused by name
        // alone with pathMessage.
        for (const char* name : {"", ".", "..", "../project.json", "Assets/a.png", "..\\a.png"})
            QTest::newRow(qPrintable(QStringLiteral("name \"%1\"").arg(QLatin1String(name))))
                << QString::fromLatin1(name) << none << pathMessage;
    }
    // A one-photo bundle is saved first, so Assets/a.png exists before setup runs.
    void assetURL() {
        QFETCH(QString, asset);
        QFETCH(BundleSetup, setup);
        QFETCH(QString, message);
        const SaveCase c = saveCase({QStringLiteral("a.png")});
        ProjectStore::save(c.manifest, c.sources, c.destination);
        setup(c.destination);
        QString url;
        QCOMPARE(errorOf([&] { url = ProjectStore::assetURL(asset, c.destination); }), message);
        if (message.isEmpty())
            QCOMPARE(url, c.destination + QStringLiteral("/Assets/") + asset);
    }

    // Loading runs once copying the assets into the work's folder and once reading them where they
    // lie in the bundle.
    void loadPhotos_data() {
        QTest::addColumn<bool>("copy");
        QTest::newRow("copied into the work") << true;
        QTest::newRow("read in place") << false;
    }
    void loadPhotos() {
        QFETCH(bool, copy);
        // The asset is named by a UUID, which reading alone would take as the photo's id.
        const QString uuidAsset =
            QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".image");
        SaveCase c = saveCase({uuidAsset, QStringLiteral("b.png")});
        // Every optional and non-default field is set on the first photo, so the loop below sees
        // each one carried into Photo.
        StoredPhoto& first = c.manifest.photos[0];
        first.frame = StoredRect(1.5, 2.5, 30, 40);
        first.zoom = 1.5;
        first.turns = 1;
        first.order = 7;
        first.copyGroup = QUuid::createUuid();
        first.fitEntireImage = true;
        first.scanEnhance = false;
        ProjectStore::save(c.manifest, c.sources, c.destination);
        const QString target = path(QStringLiteral("Session/Assets"));
        QVERIFY(QDir().mkpath(target));

        // Photos come back in manifest order. With copy the files land in target under their asset
        // names; otherwise they are read from the bundle and target stays empty.
        const QList<Photo> photos = loadProjectPhotos(c.manifest, c.destination, target, copy);
        QCOMPARE(photos.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const StoredPhoto& stored = c.manifest.photos[i];
            const Photo& photo = photos[i];
            const QString folder = copy ? target : c.destination + QStringLiteral("/Assets");
            QCOMPARE(photo.file, folder + QLatin1Char('/') + stored.asset);
            QVERIFY(QFileInfo::exists(photo.file));
            QCOMPARE(photo.title, stored.title);
            // Width is read from the image itself: saveCase made source i 8 + i pixels wide.
            QCOMPARE(photo.width, qint64(8 + i));
            QCOMPARE(photo.id, stored.id);
            QCOMPARE(photo.copyGroup, stored.copyGroup);
            QCOMPARE(photo.fitEntireImage, stored.fitEntireImage);
            QCOMPARE(photo.scanEnhance, stored.scanEnhance);
            QCOMPARE(photo.zoom, stored.zoom);
            QCOMPARE(photo.frame.has_value(), stored.frame.has_value());
            if (photo.frame)
                QCOMPARE(StoredRect(*photo.frame), *stored.frame);
            // turns becomes quarterTurns and order becomes layerOrder.
            QCOMPARE(photo.quarterTurns, stored.turns);
            QCOMPARE(photo.layerOrder, stored.order);
        }
        QCOMPARE(QDir(target).entryList(QDir::Files).size(), copy ? 2 : 0);
    }

    // A file with the asset's name already in the target is not overwritten: the load fails with
    // EEXIST, and the tree, that file included, is unchanged.
    void loadIntoFolderHoldingAsset() {
        const SaveCase c = saveCase({QStringLiteral("a.png")});
        ProjectStore::save(c.manifest, c.sources, c.destination);
        const QString target = path(QStringLiteral("Session"));
        writeBytes(target + QStringLiteral("/a.png"), "mine");
        const auto before = snapshot(m_dir->path());

        QCOMPARE(errorOf([&] { loadProjectPhotos(c.manifest, c.destination, target, true); }),
                 systemMessage(EEXIST));
        QCOMPARE(snapshot(m_dir->path()), before);
    }

    // A load that fails leaves the work's folder as it was: what cannot be an image is never
    // copied, and copies made before the failure are removed (files there before are kept).
    void failedLoadLeavesNoCopies_data() {
        QTest::addColumn<BundleSetup>("spoil");
        QTest::addColumn<QString>("message");
        // Assets is moved out and linked back in, and b.png there is no image; the load must
        // refuse it without its bytes reaching the work's folder.
        QTest::newRow("non-image through a linked Assets folder") << BundleSetup([](const QString& b) {
            const QString elsewhere = b + QStringLiteral("/../Elsewhere");
            QVERIFY(QDir().rename(b + QStringLiteral("/Assets"), elsewhere));
            QVERIFY(QFile::link(elsewhere, b + QStringLiteral("/Assets")));
            writeBytes(elsewhere + QStringLiteral("/b.png"), "not an image, but private");
        }) << notImageMessage;
        // Recognised as PNG, but there is no picture behind the header.
        QTest::newRow("image that does not decode")
            << BundleSetup([](const QString& b) { resize(b + QStringLiteral("/Assets/b.png"), 40); })
            << QString();
        // b.png already exists in Session, so a.png, copied before it, must be removed again,
        // while the existing file stays.
        QTest::newRow("name taken in the work's folder") << BundleSetup([](const QString& b) {
            writeBytes(b + QStringLiteral("/../Session/b.png"), "mine");
        }) << systemMessage(EEXIST);
    }
    void failedLoadLeavesNoCopies() {
        QFETCH(BundleSetup, spoil);
        QFETCH(QString, message);
        const SaveCase c = saveCase({QStringLiteral("a.png"), QStringLiteral("b.png")});
        ProjectStore::save(c.manifest, c.sources, c.destination);
        const QString target = path(QStringLiteral("Session"));
        QVERIFY(QDir().mkpath(target));
        spoil(c.destination);
        if (message.isEmpty()) // whatever reading that image says
            message = errorOf([&] { Photo::read(c.destination + QStringLiteral("/Assets/b.png"), {}); });
        // Every row must end in an error, or the comparison below would not exercise a failed
        // load.
        QVERIFY(!message.isEmpty());
        // Taken after spoil and after Session exists, so only the load's own changes count.
        const auto before = snapshot(m_dir->path());

        QCOMPARE(errorOf([&] { loadProjectPhotos(c.manifest, c.destination, target, true); }), message);
        QCOMPARE(snapshot(m_dir->path()), before);
    }

    // A FIFO swapped in after the checks looked at the path must not block the read: opening
    // one for reading waits for a writer that never comes. Each read either gets the file or
    // is refused.
    void fifoSwappedInNeverBlocks_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("messages");
        // Each row names the file being swapped and the messages a refused read may raise.
        QTest::newRow("project.json") << QStringLiteral("project.json") << QStringList{notAFileMessage};
        QTest::newRow("asset copied") << QStringLiteral("Assets/a.png") << QStringList{linkedMessage};
        // Read where it lies, as a restore does: refused by the asset check or by the decoder.
        QTest::newRow("asset read in place")
            << QStringLiteral("Assets/a.png") << QStringList{linkedMessage, notImageMessage};
        // The save's source is swapped while a separate Copy bundle is written, so the bundle
        // under test stays intact.
        QTest::newRow("source of a save") << QStringLiteral("source") << QStringList{unreadableMessage};
        QTest::newRow("recovery.json")
            << QStringLiteral("recovery.json") << QStringList{QStringLiteral("Kurtarma kaydı çok büyük.")};
    }
    void fifoSwappedInNeverBlocks() {
        QFETCH(QString, file);
        QFETCH(QStringList, messages);
        const SaveCase c = saveCase({QStringLiteral("a.png")});
        ProjectStore::save(c.manifest, c.sources, c.destination);
        // The session folder is named by UUID text, and record.session is parsed back from that
        // name, so the record's session id equals its folder's name.
        const QString session = path(jsonread::uuidText(QUuid::createUuid()));
        RecoveryRecord record;
        record.session = QUuid::fromString(QFileInfo(session).fileName());
        record.project = c.manifest;
        writeBytes(session + QStringLiteral("/recovery.json"), record.encoded());
        // real is the path being swapped, a file of the bundle, the save's source or the recovery
        // record, and the FIFO sits beside it.
        QString real = c.destination + QLatin1Char('/') + file;
        if (file == QLatin1String("source"))
            real = c.source(0);
        else if (file == QLatin1String("recovery.json"))
            real = session + QStringLiteral("/recovery.json");
        const QString fifo = real + QStringLiteral(".fifo");
        makeFifo(fifo);
        const QString target = path(QStringLiteral("Session"));
        const QString copy = path(QStringLiteral("Copy.vellumo"));
        const QByteArray source = fileContents(c.source(0));

        std::atomic<bool> stop = false;
        // The swapper exchanges real and the FIFO over and over, ignoring its own errors, so each
        // read may find either one at that path.
        std::thread swapper([&] {
            while (!stop)
                errorOf([&] { fileops::exchange(real, fifo); });
        });
        // Stops and joins the thread on every way out of the function, early returns from failed
        // checks included, before the locals it captures go away.
        const auto join = qScopeGuard([&] {
            stop = true;
            swapper.join();
        });
        int read = 0;
        int refused = 0;
        // The loop runs for at most a second, or until 50 reads and 50 refusals; the deadline is
        // checked only between attempts, so a read stuck on the FIFO would hang the test here.
        const QDeadlineTimer deadline(1000);
        while (!deadline.hasExpired() && (read < 50 || refused < 50)) {
            // The work's folder is emptied each round, so a copy from an earlier round cannot make
            // the load fail with EEXIST.
            QDir(target).removeRecursively();
            QVERIFY(QDir().mkpath(target));
            const QString error = errorOf([&] {
                if (file == QLatin1String("project.json"))
                    QCOMPARE(ProjectStore::read(c.destination), c.manifest);
                else if (file == QLatin1String("source")) {
                    ProjectStore::save(c.manifest, c.sources, copy);
                    QCOMPARE(fileContents(copy + QStringLiteral("/Assets/a.png")), source);
                } else if (file == QLatin1String("recovery.json"))
                    QCOMPARE(ProjectStore::readRecovery(session).project, c.manifest);
                else
                    QCOMPARE(loadProjectPhotos(c.manifest, c.destination, target,
                                               QTest::currentDataTag() == QLatin1String("asset copied"))
                                 .size(),
                             1);
            });
            // A QCOMPARE inside the lambda returns only from the lambda, so a mismatch is noticed
            // here and ends the test.
            if (QTest::currentTestFailed())
                return;
            if (error.isEmpty())
                ++read;
            else {
                // A refusal must carry one of the row's messages; any other error fails the test.
                QVERIFY2(messages.contains(error), qPrintable(error));
                ++refused;
            }
        }
        // The deadline can end the loop early, so only one attempt of either kind is required.
        QVERIFY(read + refused > 0);
    }

    // Saves that were killed leave their working folders behind; the next save beside them
    // removes those, but never one that a running save holds, nor anything else.
    void saveRemovesStaleWorkingFolders() {
        const SaveCase c = saveCase({QStringLiteral("a.png")});
        const QString parent = m_dir->path();
        // stale holds an image as a killed copy would leave it; staleEmpty holds nothing.
        const QString stale = parent + QLatin1Char('/') + workingFolderName();
        writePng(stale + QStringLiteral("/Assets/a.png"), QSize(4, 4), Qt::blue);
        const QString staleEmpty = parent + QLatin1Char('/') + workingFolderName();
        QVERIFY(QDir().mkdir(staleEmpty));
        // The old bundle that an exchange left at the working folder's name.
        const QString staleBundle = parent + QLatin1Char('/') + workingFolderName();
        writeBytes(staleBundle + QStringLiteral("/project.json"), "{}");

        // running is held by makeLockedFolder as a save in progress holds its folder; its
        // half-written file must survive the save below.
        const QString running = parent + QLatin1Char('/') + workingFolderName();
        std::optional<fileops::Descriptor> lock = fileops::makeLockedFolder(running);
        QVERIFY(lock);
        writeBytes(running + QStringLiteral("/Assets/a.png"), "being copied");

        // Kept names: a lower-case UUID (toString gives lower case, uuidText upper), a number in
        // place of a UUID, a working name with .old added and one without its leading dot. None
        // has the exact form a save gives.
        QStringList kept = {QStringLiteral(".Vellumo-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                QStringLiteral(".tmp"), // not a name a save gives
                            QStringLiteral(".Vellumo-1234.tmp"), workingFolderName() + QStringLiteral(".old"),
                            workingFolderName().mid(1)};
        for (const QString& name : kept)
            writeBytes(parent + QLatin1Char('/') + name + QStringLiteral("/keep"), "keep");
        // A plain file and a link to the Outside folder, both under working-folder names, must be
        // left alone, and removal must not follow the link into Outside.
        const QString file = workingFolderName();
        writeBytes(parent + QLatin1Char('/') + file, "a file, not a folder");
        const QString link = workingFolderName();
        writeBytes(path(QStringLiteral("Outside/keep.png")), "keep");
        QVERIFY(QFile::link(path(QStringLiteral("Outside")), parent + QLatin1Char('/') + link));
        kept << file << link << QFileInfo(running).fileName();

        ProjectStore::save(c.manifest, c.sources, c.destination);
        QCOMPARE(ProjectStore::read(c.destination), c.manifest);
        for (const QString& gone : {stale, staleEmpty, staleBundle})
            QVERIFY2(!QFileInfo::exists(gone), qPrintable(gone));
        // The link is also accepted when the check sees it as a symbolic link rather than as an
        // existing path.
        for (const QString& name : kept)
            QVERIFY2(QFileInfo(parent + QLatin1Char('/') + name).exists() ||
                         QFileInfo(parent + QLatin1Char('/') + name).isSymLink(),
                     qPrintable(name));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("Outside/keep.png"))));
        QVERIFY(QFileInfo::exists(running + QStringLiteral("/Assets/a.png")));

        // Once that save has gone (its lock with it), its folder is stale too.
        lock.reset();
        ProjectStore::save(c.manifest, c.sources, c.destination);
        QVERIFY(!QFileInfo::exists(running));
    }

    // Every file of a new bundle and its folders are on the disk before the bundle takes its
    // place (beside a previous one, in an exchange), and its name in the library after that.
    void saveSyncsTheBundleBeforeItTakesItsPlace_data() {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("first save") << false;
        QTest::newRow("over a saved bundle") << true;
    }
    void saveSyncsTheBundleBeforeItTakesItsPlace() {
        QFETCH(bool, replacing);
        SaveCase c = saveCase({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")});
        if (replacing) {
            SaveCase earlier = c;
            earlier.manifest.title = QStringLiteral("Önceki");
            ProjectStore::save(earlier.manifest, earlier.sources, earlier.destination);
        }
        // The destination holds these bytes only once the new bundle is in place, which sorts each
        // sync into before or after.
        const QByteArray saved = c.manifest.encoded();
        const QString library = m_dir->path();
        QStringList before; // synced while the destination still held the previous bundle, or none
        QStringList after;
        std::mutex lock;
        // Only sync steps are recorded; writes and renames are ignored.
        setDiskObserver([&](const QString& synced, DiskStep step) {
            if (step != DiskStep::Sync)
                return;
            QFile manifest(c.destination + QStringLiteral("/project.json"));
            // placed stays false while the destination is missing or still holds the earlier
            // bundle, whose title differs.
            const bool placed = manifest.open(QIODevice::ReadOnly) && manifest.readAll() == saved;
            // Named as they are in the bundle: "." is the bundle folder itself.
            static const QRegularExpression working(QStringLiteral("^.*/\\.Vellumo-[^/]*\\.tmp"));
            // The parent folder is recorded as library; paths inside the working folder become
            // relative to the bundle, so ./Assets/a.png and . match whatever UUID the folder had.
            QString name = synced == library ? QStringLiteral("library") : QString(synced).replace(working, QStringLiteral("."));
            // The mutex serialises appends in case syncs are reported from more than one thread.
            const std::lock_guard<std::mutex> guard(lock);
            (placed ? after : before).append(name);
        });
        // The observer is cleared on every exit, so it never runs in later tests after its
        // captured locals are gone.
        const auto unobserved = qScopeGuard([] { setDiskObserver({}); });
        ProjectStore::save(c.manifest, c.sources, c.destination);
        checkBundle(c);
        // Every asset, the Assets folder, project.json and the bundle folder itself must be synced
        // before the new bundle is visible at the destination.
        for (const char* name : {"./Assets/a.png", "./Assets/b.png", "./Assets/c.png", "./Assets", "./project.json", "."})
            QVERIFY2(before.contains(QLatin1String(name)), qPrintable(before.join(u' ')));
        // Once the bundle is in place, the only sync is of the library folder that holds its new
        // name.
        QCOMPARE(after, QStringList{QStringLiteral("library")});
    }

    // A write that fails part-way leaves the file as it was and nothing beside it.
    void failedWriteKeepsTheFile_data() {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("message");
        QTest::newRow("full disk") << true << systemMessage(ENOSPC);
        QTest::newRow("file-size limit") << false << systemMessage(EFBIG);
    }
    void failedWriteKeepsTheFile() {
        QFETCH(bool, fullDisk);
        QFETCH(QString, message);
        const QString folder = path(QStringLiteral("disk"));
        // The disk is 1 MiB when SmallDisk can mount it; only the full-disk row needs the mount
        // and is skipped without it.
        SmallDisk disk(folder, 1 << 20);
        if (fullDisk && !disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString file = folder + QStringLiteral("/recovery.json");
        writeBytes(file, "earlier record");
        if (fullDisk)
            QVERIFY(disk.leaveRoom(0));
        const auto before = snapshot(folder);
        // 4809 bytes exceed the 1000-byte file-size limit of the second row, which therefore fails
        // with EFBIG.
        const QByteArray bytes(4809, 'r');
        {
            // The limit is lifted when this scope ends, before the snapshot is read again.
            FileSizeLimit limit(fullDisk ? RLIM_INFINITY : 1000);
            QCOMPARE(errorOf([&] { fileops::writeAtomically(file, bytes); }), message);
        }
        // The earlier record and the folder must be exactly as before: nothing partly written and
        // no temporary file beside it.
        QCOMPARE(snapshot(folder), before);
    }

    // Saves into one destination at the same moment each put a whole bundle in place, one
    // after the other; none fails because another got there first.
    void concurrentSavesIntoOneDestination() {
        constexpr int threads = 8;
        constexpr int rounds = 10;
        QList<SaveCase> cases;
        for (int i = 0; i < threads; ++i) {
            cases.append(saveCase({QStringLiteral("a%1.png").arg(i)}));
            cases[i].manifest.title = QStringLiteral("Kayıt %1").arg(i);
        }
        QStringList failures;
        std::mutex failuresLock;
        // One barrier serves every round; it resets once all eight threads arrive, so each round's
        // saves start together.
        std::barrier start(threads);
        for (int round = 0; round < rounds; ++round) {
            // A new destination each round, so that every round races for a free one.
            const QString destination = path(QStringLiteral("Yarış %1.vellumo").arg(round));
            std::vector<std::thread> savers;
            for (int i = 0; i < threads; ++i)
                savers.emplace_back([&, i] {
                    start.arrive_and_wait();
                    const QString error =
                        errorOf([&] { ProjectStore::save(cases[i].manifest, cases[i].sources, destination); });
                    if (!error.isEmpty()) {
                        const std::lock_guard<std::mutex> guard(failuresLock);
                        failures.append(error);
                    }
                });
            for (std::thread& saver : savers)
                saver.join();
            // The destination must hold one of the eight manifests, read back whole.
            const ProjectManifest saved = ProjectStore::read(destination);
            QVERIFY(std::any_of(cases.cbegin(), cases.cend(),
                                [&saved](const SaveCase& c) { return c.manifest == saved; }));
        }
        // No save may fail, and no working folder may remain once all have finished.
        QCOMPARE(failures, QStringList());
        QCOMPARE(workingFolders(m_dir->path()), QStringList());
    }

    // On disks that take no rename flags (and exFAT, which cannot swap), a first save, a save over
    // it and the bundle read back and opened behave as anywhere else, and leave nothing beside it.
    // (Names are plain ASCII: fusefat refuses any other with EPERM.)
    void saveOnFuseDisks_data() { addFuseDiskRows(); }
    void saveOnFuseDisks() {
        // Mounts the row's disk kind under disk; a first save, a save over it and a load by copy
        // then run on that disk in turn.
        MOUNT_FUSE_DISK(disk, path(QStringLiteral("disk")));
        SaveCase c = saveCase({QStringLiteral("old.png"), QStringLiteral("kept.png")},
                              QStringLiteral("disk/Siparis.vellumo"));
        QCOMPARE(errorOf([&] { ProjectStore::save(c.manifest, c.sources, c.destination); }), QString());
        checkBundle(c);

        c.manifest.photos.removeFirst();
        c.manifest.photos.append(storedPhoto(QStringLiteral("new.png"), QStringLiteral("Yeni")));
        writePng(path(QStringLiteral("sources/new.png")), QSize(3, 3), Qt::red);
        c.sources.insert(c.manifest.photos.last().id, path(QStringLiteral("sources/new.png")));
        c.manifest.title = QStringLiteral("Değişti");
        QCOMPARE(errorOf([&] { ProjectStore::save(c.manifest, c.sources, c.destination); }), QString());
        checkBundle(c); // "old.png" is gone, nothing but the bundle stands beside it
        // The disk folder must hold only the bundle: no working folder and no set-aside previous
        // bundle.
        QCOMPARE(QDir(disk.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Siparis.vellumo")});

        const QString opened = path(QStringLiteral("opened"));
        QVERIFY(QDir().mkpath(opened));
        // The bundle is read back and loaded with copies into opened; the last photo must be
        // new.png, 3 pixels wide.
        const QList<Photo> photos =
            loadProjectPhotos(ProjectStore::read(c.destination), c.destination, opened, true);
        QCOMPARE(photos.size(), 2);
        QCOMPARE(photos.last().id, c.manifest.photos.last().id);
        QCOMPARE(photos.last().width, 3);

        // A failed save over it leaves it as it was.
        const auto before = snapshot(disk.folder());
        // With the last photo's source gone, the save fails, and the disk must stay exactly as the
        // snapshot shows.
        c.sources.remove(c.manifest.photos.last().id);
        QCOMPARE(errorOf([&] { ProjectStore::save(c.manifest, c.sources, c.destination); }),
                 QStringLiteral("Kaynak görsel bulunamadı: Yeni"));
        QCOMPARE(snapshot(disk.folder()), before);
    }

    // Which of the two the bundle holds, whole: its manifest and the bytes of every image it
    // names (images that no manifest names may stay beside them).
    static const SaveCase* wholeOf(const QString& bundle, const SaveCase& one, const SaveCase& other) {
        const ProjectManifest placed = ProjectStore::read(bundle);
        // nullptr comes back when the manifest matches neither case, or when any image it names is
        // missing or differs from that case's source.
        const SaveCase* held = placed == one.manifest ? &one : placed == other.manifest ? &other : nullptr;
        for (const StoredPhoto& photo : placed.photos) {
            QFile copy(bundle + QStringLiteral("/Assets/") + photo.asset);
            QFile source(held ? held->sources.value(photo.id) : QString());
            if (!held || !copy.open(QIODevice::ReadOnly) || !source.open(QIODevice::ReadOnly) ||
                copy.readAll() != source.readAll())
                return nullptr;
        }
        return held;
    }

    // A save over a bundle on such a disk killed at any step of the disk (each write and sync,
    // each rename of the swap among them) leaves a whole bundle in place, or only the previous
    // one aside, hidden and whole. The next save into that folder puts it back and clears what
    // the killed save left, and nothing else; the next save of the bundle leaves it exactly as
    // saved. FAT through fusefat, whose renamed folders lose their entries, never sees a swap:
    // the images go in one by one, the manifest last.
    void killedSaveOverABundleLosesNothing_data() { addFuseDiskRows(); }
    void killedSaveOverABundleLosesNothing() {
        MOUNT_FUSE_DISK(disk, path(QStringLiteral("disk")));
        SaveCase earlier = saveCase({QStringLiteral("a.png"), QStringLiteral("b.png")},
                                    QStringLiteral("disk/Siparis.vellumo"));
        earlier.manifest.title = QStringLiteral("Önceki");
        // newer drops a.png and adds c.png, so the two bundles differ both in manifest and in the
        // images they hold.
        SaveCase newer = earlier;
        newer.manifest.title = QStringLiteral("Yeni");
        newer.manifest.photos.removeFirst();
        newer.manifest.photos.append(storedPhoto(QStringLiteral("c.png"), QStringLiteral("Üçüncü")));
        writePng(path(QStringLiteral("sources/c.png")), QSize(5, 5), Qt::green);
        newer.sources.insert(newer.manifest.photos.last().id, path(QStringLiteral("sources/c.png")));
        // other is a second bundle in the same disk folder; saving it is what must clear the
        // killed save's leftovers and put a set-aside bundle back.
        SaveCase other = earlier;
        other.destination = disk.folder() + QStringLiteral("/Baska.vellumo");
        const auto save = [](const SaveCase& c) {
            return errorOf([&c] { ProjectStore::save(c.manifest, c.sources, c.destination); });
        };

        int kills = 0;
        int aside = 0;
        bool completed = false;
        // Each pass kills the save one disk step later than the last, counting from 1, until a
        // save runs to its end; 200 bounds the search.
        for (int step = 1; !completed && step < 200; ++step) {
            // Each pass starts by saving earlier over the newer bundle the previous pass left.
            QCOMPARE(save(earlier), QString());
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            // The child counts every disk step and leaves at number step through _exit, which
            // skips exit handlers and stdio flushing, so the forked copy runs none of the test
            // process's cleanup.
            if (child == 0) {
                int steps = 0;
                setDiskObserver([&steps, step](const QString&, DiskStep) {
                    if (++steps == step)
                        ::_exit(3); // killed here
                });
                ::_exit(save(newer).isEmpty() ? 0 : 1);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            // A save that fails without being killed is itself an error.
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) != 1);
            completed = WEXITSTATUS(status) == 0;
            kills += completed ? 0 : 1;

            if (!QFileInfo::exists(earlier.destination)) {
                // Between the renames: the previous bundle waits whole under its hidden name.
                static const QRegularExpression ours(QStringLiteral("^\\.Vellumo-[0-9A-F-]{36}\\.old$"));
                const QStringList kept = QDir(disk.folder())
                                             .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                                             .filter(ours);
                // Exactly one set-aside folder must exist, and it must hold the earlier bundle
                // whole.
                QCOMPARE(kept.size(), 1);
                QCOMPARE(wholeOf(disk.folder() + QLatin1Char('/') + kept.first(), earlier, newer), &earlier);
                ++aside;
            } else {
                // Otherwise the destination holds one bundle or the other whole, never a mixture;
                // the step number is shown on failure.
                QVERIFY2(wholeOf(earlier.destination, earlier, newer), qPrintable(QString::number(step)));
            }

            // Saving a different bundle must restore the destination and clear leftovers, so
            // afterwards the folder holds just the two bundles.
            QCOMPARE(save(other), QString());
            QVERIFY(wholeOf(earlier.destination, earlier, newer));
            QCOMPARE(QDir(disk.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     (QStringList{QStringLiteral("Baska.vellumo"), QStringLiteral("Siparis.vellumo")}));
            // A save of newer must leave exactly its bundle; other is removed so the next pass
            // starts with one bundle again.
            QCOMPARE(save(newer), QString());
            checkBundle(newer);
            fileops::removeTree(other.destination);
        }
        // Some step below 200 must let the save run to its end.
        QVERIFY(completed);
        qInfo("%d kills, %d between the renames", kills, aside);
        // Except on FAT, where saves never swap, at least one kill must have fallen between the
        // renames.
        if (kind != FuseDisk::Kind::Fat)
            QVERIFY2(aside > 0, "no kill fell between the renames");
    }
};

QTEST_GUILESS_MAIN(ProjectStoreTest)
#include "tst_projectstore.moc"
