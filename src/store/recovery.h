#pragma once

#include "store/manifest.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// What a work leaves in its session folder as "recovery.json": its whole state, where its
// bundle lives and the fingerprint of its last saved state.
struct RecoveryRecord {
    qint64 version = 1;
    QUuid session;
    ProjectManifest project;
    std::optional<QString> projectPath{};
    std::optional<QByteArray> savedFingerprint{};
    QDateTime updated;

    // Sorted-key JSON without whitespace; the manifest is not validated here.
    QByteArray encoded() const;
    // Strict reading without validation.
    static RecoveryRecord decode(const QByteArray& bytes);
};

// The record as that of a work never saved, named `name`: all its photos, no bundle.
RecoveryRecord withoutBundle(RecoveryRecord record, const QString& name);

namespace ProjectStore {

// The validated record of a session folder, whose name must be the record's session.
RecoveryRecord readRecovery(const QString& sessionFolder);

// The names of the folders in `sessions` that a work left without ever writing its record:
// folders (not links) named by a UUID, in either case, with no "recovery.json" at all.
QStringList unrecordedSessions(const QString& sessions);

} // namespace ProjectStore
