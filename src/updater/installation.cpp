// Checking, unpacking and handing over a downloaded update archive.
#include "updater/autoupdater.h"

#include "core/filewrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const QString unpackFailed = QStringLiteral("Güncelleme paketi açılamadı.");

Error filesystemError(const std::error_code& code) {
    return Error(QStringLiteral("POSIX"), code.value(), QString::fromStdString(code.message()));
}

Error processError(const QProcess& process) {
    return Error(QStringLiteral("QProcess"), process.error(), process.errorString());
}

void makeFolders(const QString& path) {
    std::error_code code;
    fs::create_directories(fs::path(path.toStdString()), code);
    if (code)
        throw filesystemError(code);
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
    writeFileAtomically(path, bytes);
}

// A link whose target leaves `root`, read as written (absolute, or climbing out with "..").
bool pointsOutside(const fs::path& link, const fs::path& root) {
    std::error_code code;
    const fs::path target = fs::read_symlink(link, code);
    if (code)
        return true;
    const fs::path resolved = (link.parent_path() / target).lexically_normal();
    const fs::path inside = resolved.lexically_relative(root);
    return target.is_absolute() || inside.empty() || *inside.begin() == "..";
}

// unzip never writes through a link it has unpacked; a link that merely points out of the
// archive is ours to refuse.
void refuseLinksOut(const QString& folder) {
    const fs::path root = fs::path(folder.toStdString()).lexically_normal();
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry = walk.nextFileInfo();
        if (entry.isSymLink() && pointsOutside(fs::path(entry.filePath().toStdString()), root))
            throw issue(unpackFailed);
    }
}

// An entry name that unzip would have to rewrite to keep it inside the folder: absolute, or
// with a ".." step (either separator, as unzip reads both).
bool leavesFolder(const QString& name) {
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return true;
    const QStringList steps = QString(name).replace(u'\\', u'/').split(u'/');
    return steps.contains(QStringLiteral(".."));
}

// unzip drops such steps silently and unpacks the rest; an archive that needs it is refused.
void refuseEntriesOut(const QString& zip) {
    QProcess list;
    list.setStandardInputFile(QProcess::nullDevice());
    list.start(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-Z1"), zip});
    if (!list.waitForStarted(-1))
        throw processError(list);
    list.waitForFinished(-1);
    if (list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0)
        throw issue(unpackFailed);
    const QList<QByteArray> names = list.readAllStandardOutput().split('\n');
    for (const QByteArray& name : names) {
        if (leavesFolder(QString::fromUtf8(name)))
            throw issue(unpackFailed);
    }
}

void unpack(const QString& zip, const QString& folder) {
    refuseEntriesOut(zip);
    QProcess unzip;
    // A duplicate entry would make unzip ask on its input; without one it answers "none".
    unzip.setStandardInputFile(QProcess::nullDevice());
    unzip.setProcessChannelMode(QProcess::MergedChannels);
    unzip.start(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), folder});
    if (!unzip.waitForStarted(-1))
        throw processError(unzip);
    unzip.waitForFinished(-1);
    if (unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        throw issue(unpackFailed);
    refuseLinksOut(folder);
}

// The first top-level entry named *.app, in the order the folder lists them.
QString newBundleIn(const QString& folder) {
    std::error_code code;
    for (fs::directory_iterator entry(fs::path(folder.toStdString()), code), end; !code && entry != end;
         entry.increment(code)) {
        if (entry->path().extension() == ".app")
            return QString::fromStdString(entry->path().string());
    }
    if (code)
        throw filesystemError(code);
    throw issue(QStringLiteral("Güncelleme paketinde .app uygulaması bulunamadı."));
}

} // namespace

QByteArray installerScript() {
    // Waits for the application to end, keeps the old folder until the new one is in place,
    // and starts the new program in a session of its own.
    return QByteArrayLiteral("#!/bin/sh\n"
                             "set -e\n"
                             "PID=\"$1\"\n"
                             "SRC=\"$2\"\n"
                             "DST=\"$3\"\n"
                             "while kill -0 \"$PID\" 2>/dev/null; do sleep 0.2; done\n"
                             "rm -rf \"$DST.bak\"\n"
                             "mv \"$DST\" \"$DST.bak\"\n"
                             "if mv \"$SRC\" \"$DST\"; then\n"
                             "  rm -rf \"$DST.bak\"\n"
                             "else\n"
                             "  mv \"$DST.bak\" \"$DST\"\n"
                             "  exit 1\n"
                             "fi\n"
                             "setsid \"$DST/bin/Layvo\" </dev/null >/dev/null 2>&1 &");
}

void AutoUpdater::verifyAndApplyZip(const QByteArray& data, const QString& expectedSha256) {
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    if (digest != expectedSha256.toLower())
        throw issue(QStringLiteral("İndirilen güncelleme dosyasının SHA-256 doğrulaması başarısız oldu."));

    const QString folder = QDir::tempPath() + QStringLiteral("/VellumoUpdate-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    makeFolders(folder);
    const QString zip = folder + QStringLiteral("/update.zip");
    writeAtomically(zip, data);
    const QString extracted = folder + QStringLiteral("/extracted");
    makeFolders(extracted);
    unpack(zip, extracted);
    const QString bundle = newBundleIn(extracted);

    const InstallTarget target = shared().installTarget();
    const QString script = folder + QStringLiteral("/apply-update.sh");
    writeAtomically(script, installerScript());
    std::error_code code;
    fs::permissions(fs::path(script.toStdString()), fs::perms::owner_all, fs::perm_options::replace, code);
    if (code)
        throw filesystemError(code);

    QProcess installer;
    installer.setProgram(QStringLiteral("/bin/sh"));
    installer.setArguments({script, QString::number(target.pid), bundle, target.bundle});
    // The script outlives this process: it must hold none of its pipes.
    installer.setStandardInputFile(QProcess::nullDevice());
    installer.setStandardOutputFile(QProcess::nullDevice());
    installer.setStandardErrorFile(QProcess::nullDevice());
    if (!installer.startDetached())
        throw processError(installer);
}
