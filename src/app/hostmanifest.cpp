#include "app/hostmanifest.h"

#include "core/error.h"
#include "core/supportfolder.h"
#include "store/fileops.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cerrno>
#include <QStandardPaths>
#include <QUuid>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hostmanifest {
namespace {

const QString originPrefix = QStringLiteral("chrome-extension://");

bool isOrigin(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^chrome-extension://[a-p]{32}/$"));
    return pattern.match(text).hasMatch();
}

// Whether an entry, even a dangling link, is at `path`; a path through a file holds none.
bool present(const QString& path) {
    struct stat entry {};
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0;
}

// Refuses anything at a record's place but a plain file or a link to one, saying what is there;
// nothing at all, or a link that leads nowhere, is no record and passes.
void requirePlainRecord(const QString& path) {
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0) {
        if (errno == ENOENT)
            return;
        throw systemError(errno);
    }
    if (S_ISREG(target.st_mode))
        return;
    const QString what = S_ISDIR(target.st_mode)    ? QStringLiteral("bir klasör")
                         : S_ISFIFO(target.st_mode) ? QStringLiteral("adlandırılmış bir kanal (FIFO)")
                                                    : QStringLiteral("dosya olmayan bir öğe");
    throw issue(QStringLiteral("Chrome bağlantı kaydının yerinde ") + what + QStringLiteral(" var: ") + path +
                QStringLiteral(". Bağlantı değiştirilmedi."));
}

// A folder on the way to a record that is a link leading nowhere would read as a file in the
// way ("File exists"); it is named for what it is instead.
void requireReachableFolder(const QString& record) {
    QString folder = QFileInfo(record).absolutePath();
    for (QString up = QFileInfo(folder).absolutePath(); up != folder; up = QFileInfo(folder).absolutePath()) {
        struct stat entry {};
        struct stat target {};
        const QByteArray native = QFile::encodeName(folder);
        if (::lstat(native.constData(), &entry) == 0 && S_ISLNK(entry.st_mode) &&
            ::stat(native.constData(), &target) != 0 && errno == ENOENT)
            throw issue(QStringLiteral("Chrome bağlantı kaydının klasörü hiçbir yeri göstermeyen bir bağlantı: ") +
                        folder + QStringLiteral(". Bağlantı değiştirilmedi."));
        folder = up;
    }
}

// A record that is a link is read and replaced where the link leads, as it always was.
QString resolved(const QString& path) {
    QFileInfo entry(path);
    for (int depth = 0; depth < 40 && entry.isSymLink(); ++depth)
        entry.setFile(entry.symLinkTarget());
    return entry.isSymLink() ? path : entry.filePath();
}

// A hidden name beside `record`, new for each use.
QString asideName(const QString& record) {
    const QFileInfo info(record);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void discard(const QString& path) noexcept {
    ::unlink(QFile::encodeName(path).constData());
}

struct Replacement {
    QString record;
    QByteArray bytes;
    QString aside;
    bool existed = false;
};

// Puts every new record in place or none: each is written whole beside its record before any is
// swapped in, and a swap that fails puts back the ones made before it.
void replaceAll(QList<Replacement> replacements) {
    qsizetype written = 0;
    qsizetype swapped = 0;
    try {
        for (; written < replacements.size(); ++written) {
            Replacement& next = replacements[written];
            fileops::makeFolders(QFileInfo(next.record).absolutePath());
            next.aside = asideName(next.record);
            fileops::writeNew(next.aside, next.bytes);
        }
        for (; swapped < replacements.size(); ++swapped) {
            Replacement& next = replacements[swapped];
            // A rename never replaces: a record already there (or made meanwhile) is swapped, and
            // the old one waits aside.
            next.existed = !fileops::rename(next.aside, next.record);
            if (next.existed)
                fileops::exchange(next.aside, next.record);
        }
    } catch (const Error&) {
        for (qsizetype i = swapped - 1; i >= 0; --i) {
            try {
                if (replacements[i].existed)
                    fileops::exchange(replacements[i].aside, replacements[i].record);
                else
                    discard(replacements[i].record);
            } catch (const Error&) {
                // The same calls just succeeded in that folder; nothing more can be done here.
            }
        }
        for (qsizetype i = 0; i < written; ++i)
            discard(replacements[i].aside);
        throw;
    }
    for (const Replacement& done : replacements)
        discard(done.aside);
}

} // namespace

QStringList paths() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString file = QStringLiteral("/NativeMessagingHosts/") + hostName + QStringLiteral(".json");
    return {config + QStringLiteral("/google-chrome") + file, config + QStringLiteral("/chromium") + file};
}

QString bridgePath() {
    return applicationFolder() + QStringLiteral("/bin/LayvoBridge");
}

bool isExtensionId(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[a-p]{32}$"));
    return pattern.match(text).hasMatch();
}

QStringList existingOrigins(const QString& path) {
    if (!present(path))
        return {};
    requirePlainRecord(path);
    const std::optional<QByteArray> bytes = fileops::readRegular(path, maxSize);
    if (!bytes)
        throw issue(QStringLiteral("Mevcut Chrome bağlantı kaydı çok büyük."));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw issue(QStringLiteral("Kayıt geçerli bir JSON metni değil."));
    const QJsonObject object = document.object();
    const QJsonValue origins = object.value(QStringLiteral("allowed_origins"));
    if (object.value(QStringLiteral("name")) != QJsonValue(hostName) || !origins.isArray())
        return {};
    QStringList kept;
    for (const QJsonValue& origin : origins.toArray()) {
        if (!origin.isString())
            return {}; // not a list of texts: not our record
        if (isOrigin(origin.toString()))
            kept.append(origin.toString());
    }
    return kept;
}

QByteArray manifestJson(QStringList origins, const QString& bridge) {
    origins.removeDuplicates();
    origins.sort();
    return QJsonDocument(
               QJsonObject{{QStringLiteral("name"), hostName},
                           {QStringLiteral("description"), QStringLiteral("Layvo Linux baglantisi")},
                           {QStringLiteral("path"), bridge},
                           {QStringLiteral("type"), QStringLiteral("stdio")},
                           {QStringLiteral("allowed_origins"), QJsonArray::fromStringList(origins)}})
        .toJson(QJsonDocument::Compact);
}

void save(const QString& id, const QStringList& paths, const QString& bridge) {
    if (!isExtensionId(id))
        throw issue(QStringLiteral("Geçerli bir 32 harfli uzantı kimliği girin."));
    const QString origin = originPrefix + id + QLatin1Char('/');
    // Each record keeps its own origins; all are read before any is written, so a bad one changes none.
    QList<Replacement> replacements;
    for (const QString& path : paths) {
        const QString record = resolved(path);
        requireReachableFolder(record);
        replacements.append(
            {record, manifestJson(existingOrigins(record) << origin, bridge), QString(), false});
    }
    replaceAll(std::move(replacements));
}

void remove(const QStringList& paths) {
    // Only files are records: a folder moved aside could not be deleted, and would stay hidden.
    for (const QString& path : paths) {
        if (present(path))
            requirePlainRecord(path);
    }
    // Every record is moved aside first and deleted only once all of them could be.
    QList<std::pair<QString, QString>> moved; // record, aside
    try {
        for (const QString& path : paths) {
            if (!present(path))
                continue;
            const QString aside = asideName(path);
            if (!fileops::rename(path, aside))
                throw systemError(EEXIST);
            moved.append({path, aside});
        }
    } catch (const Error&) {
        for (const auto& [record, aside] : moved) {
            try {
                fileops::rename(aside, record);
            } catch (const Error&) {
                // Moved within the same folder a moment ago; nothing more can be done here.
            }
        }
        throw;
    }
    for (const auto& [record, aside] : moved)
        discard(aside);
}

} // namespace hostmanifest
