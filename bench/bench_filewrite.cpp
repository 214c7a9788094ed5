// What a record written over the one before and a project saved over the one before cost on a
// disk that takes rename flags and unnamed files (the disk of the build folder, and a tmpfs,
// where syncs cost nothing, to see the work around them), in a folder of few entries and in one
// of 1,000; and on disks mounted through FUSE that take neither, where the renames and
// temporaries of the fallbacks are used. Run as root for the tmpfs and FUSE rows.
#include "fusedisk.h"
#include "smalldisk.h"

#include "core/filewrite.h"
#include "store/manifest.h"
#include "store/projectstore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

class FileWriteBench : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir{QDir::currentPath() + QStringLiteral("/bench-filewrite-XXXXXX")};
    std::unique_ptr<SmallDisk> m_memory;
    std::map<QString, std::unique_ptr<FuseDisk>> m_fuse;

    // The folder of a row, with `others` files beside what the row writes; empty when its disk
    // could not be mounted.
    QString folder(const QString& disk, int others) {
        QString base = m_dir.path();
        if (disk == QLatin1String("tmpfs")) {
            if (!m_memory->mounted())
                return QString();
            base = m_dir.filePath(QStringLiteral("tmpfs"));
        } else if (const auto fuse = m_fuse.find(disk); fuse != m_fuse.end()) {
            if (!fuse->second->mounted())
                return QString();
            base = fuse->second->folder();
        }
        const QString path = base + QStringLiteral("/%1-%2").arg(disk).arg(others);
        QDir().mkpath(path);
        for (int i = 0; i < others; ++i) {
            QFile file(path + QStringLiteral("/other-%1.jpg").arg(i));
            file.open(QIODevice::WriteOnly);
        }
        return path;
    }

    static void addRows() {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<int>("others");
        for (const char* disk : {"disk", "tmpfs"})
            for (int others : {2, 1000})
                QTest::addRow("%s, %d entries", disk, others) << QString::fromLatin1(disk) << others;
        for (const char* disk : {"ntfs", "fat", "exfat"})
            QTest::addRow("%s, %d entries", disk, 2) << QString::fromLatin1(disk) << 2;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_memory = std::make_unique<SmallDisk>(m_dir.filePath(QStringLiteral("tmpfs")), 256 << 20);
        m_fuse[QStringLiteral("ntfs")] =
            std::make_unique<FuseDisk>(FuseDisk::Kind::Ntfs, m_dir.filePath(QStringLiteral("ntfs")));
        m_fuse[QStringLiteral("fat")] =
            std::make_unique<FuseDisk>(FuseDisk::Kind::Fat, m_dir.filePath(QStringLiteral("fat")));
        m_fuse[QStringLiteral("exfat")] =
            std::make_unique<FuseDisk>(FuseDisk::Kind::Exfat, m_dir.filePath(QStringLiteral("exfat")));
    }

    void recordWrittenOver_data() { addRows(); }
    void recordWrittenOver() {
        QFETCH(QString, disk);
        QFETCH(int, others);
        const QString place = folder(disk, others);
        if (place.isEmpty())
            QSKIP("the disk is not mounted (root, /dev/fuse and the packages are needed)");
        const QString file = place + QStringLiteral("/recovery.json");
        const QByteArray record(6000, 'r');
        writeFileAtomically(file, record);
        QBENCHMARK {
            writeFileAtomically(file, record);
        }
    }

    // A project saved as a new bundle each time, or over the one before.
    void projectSaved_data() {
        QTest::addColumn<bool>("over");
        QTest::addColumn<QString>("disk");
        QTest::addColumn<int>("others");
        for (bool over : {false, true}) {
            const char* way = over ? "over" : "new";
            for (const char* disk : {"disk", "tmpfs"})
                for (int others : {2, 1000})
                    QTest::addRow("%s, %s, %d entries", way, disk, others)
                        << over << QString::fromLatin1(disk) << others;
            for (const char* disk : {"ntfs", "fat", "exfat"})
                QTest::addRow("%s, %s, 2 entries", way, disk) << over << QString::fromLatin1(disk) << 2;
        }
    }
    void projectSaved() {
        QFETCH(bool, over);
        QFETCH(QString, disk);
        QFETCH(int, others);
        const QString library = folder(disk, others);
        if (library.isEmpty())
            QSKIP("the disk is not mounted (root, /dev/fuse and the packages are needed)");
        ProjectManifest manifest;
        manifest.title = QStringLiteral("Bench");
        QHash<QUuid, QString> sources;
        for (int i = 0; i < 20; ++i) {
            const QString source = m_dir.filePath(QStringLiteral("photo-%1.png").arg(i));
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 15, 200, 200));
            image.save(source, "PNG");
            StoredPhoto photo{.id = QUuid::createUuid(),
                              .title = source,
                              .asset = QStringLiteral("%1.png").arg(i),
                              .zoom = 1};
            sources.insert(photo.id, source);
            manifest.photos.append(photo);
        }
        const QString bundle = library + QStringLiteral("/Bench.vellumo");
        ProjectStore::save(manifest, sources, bundle);
        int saved = 0;
        QBENCHMARK {
            ProjectStore::save(manifest, sources,
                               over ? bundle : library + QStringLiteral("/Bench %1.vellumo").arg(++saved));
        }
    }

    void cleanupTestCase() {
        m_fuse.clear();
        m_memory.reset();
    }
};

QTEST_GUILESS_MAIN(FileWriteBench)
#include "bench_filewrite.moc"
