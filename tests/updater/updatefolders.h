#pragma once

#include "updater/autoupdater.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A throw-away place for an installation: the temporary folder the updater writes into, an
// application folder standing in for the running one, and a process standing in for the
// running program.
struct UpdateFolders {
    QTemporaryDir root;
    QString tmp = root.filePath(QStringLiteral("tmp"));
    QString app = root.filePath(QStringLiteral("install/Vellumo.app"));
    QProcess standIn;
    QByteArray previousTmp = qgetenv("TMPDIR");

    UpdateFolders() {
        QDir().mkpath(tmp);
        qputenv("TMPDIR", QFile::encodeName(tmp));
        makeApplicationFolder(app, QStringLiteral("1.0"));
        standIn.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        standIn.waitForStarted();
        AutoUpdater::shared().installTarget = [this] { return InstallTarget{app, standIn.processId()}; };
    }
    ~UpdateFolders() {
        standIn.kill();
        standIn.waitForFinished();
        if (previousTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTmp);
    }

    // bin/Layvo leaves "relaunched" beside bin/ when it runs; share/info.json holds the version.
    static void makeApplicationFolder(const QString& folder, const QString& version) {
        QDir().mkpath(folder + QStringLiteral("/bin"));
        QDir().mkpath(folder + QStringLiteral("/share"));
        write(folder + QStringLiteral("/bin/Layvo"),
              "#!/bin/sh\ntouch \"$(dirname \"$0\")/../relaunched\"\n");
        QFile::setPermissions(folder + QStringLiteral("/bin/Layvo"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(folder + QStringLiteral("/share/info.json"),
              "{\"CFBundleShortVersionString\": \"" + version.toUtf8() + "\"}");
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString installedVersion() const {
        return QString::fromUtf8(read(app + QStringLiteral("/share/info.json"))).section(u'"', 3, 3);
    }

    // The update folders made so far, oldest name order.
    QStringList updateFolders() const {
        return QDir(tmp).entryList({QStringLiteral("VellumoUpdate-*")}, QDir::Dirs, QDir::Name);
    }

    // A real archive of a new application folder made with zip.
    QByteArray zippedApplication(const QString& version, const QString& inside = QString()) {
        const QString stage = root.filePath(QStringLiteral("stage-") + version);
        makeApplicationFolder(stage + u'/' + inside + QStringLiteral("Vellumo.app"), version);
        QProcess zip;
        zip.setWorkingDirectory(stage);
        zip.start(QStringLiteral("zip"), {QStringLiteral("-qry"), QStringLiteral("../new.zip"), QStringLiteral(".")});
        zip.waitForFinished();
        const QByteArray bytes = read(root.filePath(QStringLiteral("new.zip")));
        QFile::remove(root.filePath(QStringLiteral("new.zip")));
        return bytes;
    }
};

// Hands `bytes` to the installation as a finished download would.
inline void applyZip(const QByteArray& bytes, const QString& digest) {
    ArchiveWriter writer;
    writer.append(bytes);
    AutoUpdater::verifyAndApplyZip(writer.finish(), digest);
}

inline QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
