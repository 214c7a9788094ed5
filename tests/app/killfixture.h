/*
 * Helpers for tests that run the real program as a child process. Two builders write project
 * bundles through ProjectStore::save from pictures drawn into a temporary folder. The others list
 * the session folders under a support folder, start the program with its support folder, display
 * platform and language set through environment variables, and kill it and wait for its end. A
 * test builds its bundle before starting the program, so the bundle already lies on disk when the
 * program is handed its path.
 */
#pragma once

#include "store/manifest.h"
#include "store/projectstore.h"

#include <QColor>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

// The works the kill tests hand to the real program: a bundle of `count` small photos.
inline QString makeTwentyPhotoBundle(const QString& bundle, int count,
                                     const QString& title = QStringLiteral("Yirmi")) {
    // QTemporaryDir deletes this folder and the pictures in it when the function returns, after
    // save has been given their paths.
    QTemporaryDir sources;
    ProjectManifest manifest;
    manifest.title = title;
    QHash<QUuid, QString> files;
    for (int i = 0; i < count; ++i) {
        // The width grows with the index, so photo 3 is 163×120 and no two pictures have the same
        // size.
        QImage image(160 + i, 120, QImage::Format_RGB32);
        // Hue steps of 17 degrees, wrapped at 360: photo 19 gets 323, and photo 22 would get 374 %
        // 360 = 14.
        image.fill(QColor::fromHsv(i * 17 % 360, 200, 200));
        const QString name = QString::number(i) + QStringLiteral(".png");
        image.save(sources.filePath(name), "PNG");
        // The asset name equals the file name, and `files` maps each photo's id to the source path
        // its picture is taken from.
        StoredPhoto photo{.id = QUuid::createUuid(), .title = name, .asset = name, .zoom = 1};
        files.insert(photo.id, sources.filePath(name));
        manifest.photos.append(photo);
    }
    ProjectStore::save(manifest, files, bundle);
    return bundle;
}

// A bundle of `count` photos of noise, each of the same 13 MB picture, whose save takes a while.
inline QString makeLargePhotoBundle(const QString& bundle, int count) {
    QTemporaryDir sources;
    // Every byte of every scan line, bytesPerLine included, gets a random value, so the picture is
    // pure noise.
    QImage image(2400, 1800, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (qsizetype x = 0; x < image.bytesPerLine(); ++x)
            line[x] = uchar(QRandomGenerator::global()->bounded(256));
    }
    // One picture file serves every photo in the manifest below.
    const QString file = sources.filePath(QStringLiteral("buyuk.bmp"));
    image.save(file, "BMP");
    ProjectManifest manifest;
    manifest.title = QStringLiteral("Buyuk");
    manifest.selected = 0;
    QHash<QUuid, QString> files;
    for (int i = 0; i < count; ++i) {
        StoredPhoto photo{.id = QUuid::createUuid(),
                          .title = QStringLiteral("buyuk.bmp"),
                          .asset = QString::number(i) + QStringLiteral(".bmp"),
                          .zoom = 1};
        files.insert(photo.id, file);
        manifest.photos.append(photo);
    }
    ProjectStore::save(manifest, files, bundle);
    return bundle;
}

// The session folders of the support folder.
inline QStringList sessionFolders(const QString& support) {
    // Only directories are listed, without "." and "..". A missing Sessions folder gives an empty
    // list.
    const QString sessions = support + QStringLiteral("/Sessions");
    QStringList folders;
    for (const QString& name : QDir(sessions).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders.append(sessions + QLatin1Char('/') + name);
    return folders;
}

// Starts the program on its own support folder, on the given display platform, in Turkish.
inline std::unique_ptr<QProcess> startLayvo(const QString& program, const QString& support,
                                            const QString& platform, const QStringList& arguments,
                                            const std::function<void(QProcess&)>& prepare = {}) {
    // Starting from the caller's environment keeps the display and bus variables for the child,
    // and the three inserts override it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELLUMO_TEST_STORAGE"), support);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("VELLUMO_LANG"), QStringLiteral("tr"));
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    // The program's output is thrown away, so a full pipe never blocks it.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // `prepare` runs after the environment and output are set and before start, so it can still
    // change the environment or the working directory.
    if (prepare)
        prepare(*process);
    process->start(program, arguments);
    // start does not wait for the program to be up. Callers wait on its windows or records
    // themselves.
    return process;
}

// SIGKILL, and the end of the process awaited.
inline void killNow(QProcess& process) {
    process.kill();
    // A failed QVERIFY here returns only from this helper. The calling test goes on and the
    // failure is still recorded.
    QVERIFY(process.waitForFinished(20000));
}
