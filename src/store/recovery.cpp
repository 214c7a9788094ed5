/*
 * Reads and writes a work's recovery record as compact JSON. encoded() serializes the record, and
 * decode() parses it strictly, throwing on any malformed field. readRecovery adds a size-capped
 * read, a version check and a match between the folder name and the record's session before it
 * validates the manifest. Times are stored as fractional seconds from the reference epoch and
 * converted to and from Qt's milliseconds since 1970.
 */
#include "store/recovery.h"

#include "core/error.h"
#include "core/jsonread.h"
#include "store/fileops.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// Byte cap handed to readRegular; a record beyond it comes back empty and is reported as too
// large.
constexpr qint64 recoveryLimit = 2'097'152;
// Records count time in seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceEpochMs = 978'307'200'000;

Error invalidRecord() {
    return issue(QStringLiteral("Kurtarma kaydı geçersiz."));
}

Error unreadable(const QString& key) {
    return issue(QStringLiteral("Kurtarma kaydında “") + key + QStringLiteral("” okunamadı."));
}

std::optional<QByteArray> optionalBase64(const QJsonObject& object, const QString& key) {
    const std::optional<QString> text = jsonread::optionalString(object, key);
    if (!text)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An absent key gives nullopt, but a present value that is not strict Base64 throws, so it is
    // never silently dropped.
    if (!decoded)
        throw unreadable(key);
    return *decoded;
}

// Seconds whose milliseconds, counted from 1970, still fit in 64 bits.
QDateTime dateOf(const QJsonObject& object, const QString& key) {
    const double seconds = jsonread::number(object, key);
    // Written negated so that NaN, which fails every comparison, is refused as well as
    // out-of-range values.
    if (!(std::abs(seconds) < 9e15))
        throw unreadable(key);
    // Truncates toward zero, so 1.9999 s gives 1999 ms past the reference epoch.
    return QDateTime::fromMSecsSinceEpoch(referenceEpochMs + qint64(seconds * 1000.0), Qt::UTC);
}

// Measured and read through one descriptor that never waits: a FIFO or a link in its place is
// refused at once, as it is for a bundle's manifest.
QByteArray readLimited(const QString& path) {
    std::optional<QByteArray> bytes = fileops::readRegular(path, recoveryLimit);
    if (!bytes)
        throw issue(QStringLiteral("Kurtarma kaydı çok büyük."));
    return *std::move(bytes);
}

} // namespace

QByteArray RecoveryRecord::encoded() const {
    QJsonObject object{
        {QStringLiteral("version"), version},
        {QStringLiteral("session"), jsonread::uuidText(session)},
        {QStringLiteral("project"), project.toJson()},
        {QStringLiteral("updated"), double(updated.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0},
    };
    if (projectPath)
        object.insert(QStringLiteral("projectPath"), *projectPath);
    if (savedFingerprint)
        object.insert(QStringLiteral("savedFingerprint"), QString::fromLatin1(savedFingerprint->toBase64()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

RecoveryRecord RecoveryRecord::decode(const QByteArray& bytes) {
    const QJsonObject o = jsonread::object(bytes);
    RecoveryRecord record;
    record.version = jsonread::integer(o, QStringLiteral("version"));
    record.session = jsonread::uuid(o, QStringLiteral("session"));
    record.project = ProjectManifest::fromJson(jsonread::child(o, QStringLiteral("project")));
    record.projectPath = jsonread::optionalString(o, QStringLiteral("projectPath"));
    record.savedFingerprint = optionalBase64(o, QStringLiteral("savedFingerprint"));
    record.updated = dateOf(o, QStringLiteral("updated"));
    return record;
}

// The record arrives by value, so the caller's copy keeps its bundle; clearing the fingerprint
// makes the work count as never saved.
RecoveryRecord withoutBundle(RecoveryRecord record, const QString& name) {
    record.project.title = name;
    record.projectPath.reset();
    record.savedFingerprint.reset();
    return record;
}

namespace ProjectStore {

RecoveryRecord readRecovery(const QString& sessionFolder) {
    const RecoveryRecord record =
        RecoveryRecord::decode(readLimited(QDir(sessionFolder).filePath(QStringLiteral("recovery.json"))));
    if (record.version != 1)
        throw invalidRecord();
    // cleanPath drops a trailing slash first, so "…/Sessions/<uuid>/" still yields the UUID as the
    // folder name.
    const std::optional<QUuid> folder =
        jsonread::standardUuid(QFileInfo(QDir::cleanPath(sessionFolder)).fileName());
    if (!folder || *folder != record.session)
        throw invalidRecord();
    // Validation runs only after the identity checks, so a record from another folder is refused
    // as invalid first.
    record.project.validate();
    return record;
}

QStringList unrecordedSessions(const QString& sessions) {
    QStringList names;
    QStringList entries;
    try {
        entries = fileops::entryNames(sessions);
    } catch (const Error&) {
        // A sessions folder that cannot be listed yields no names rather than an error.
        return names;
    }
    for (const QString& name : std::as_const(entries)) {
        const QString folder = sessions + QLatin1Char('/') + name;
        try {
            // An Error from any of these checks skips only that entry.
            if (jsonread::standardUuid(name) && fileops::entryStatus(folder).directory &&
                !fileops::entryExists(folder + QStringLiteral("/recovery.json")))
                names.append(name);
        } catch (const Error&) {
            // Not looked into, so not removed.
        }
    }
    return names;
}

} // namespace ProjectStore
