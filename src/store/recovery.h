#pragma once

#include "store/manifest.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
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

namespace ProjectStore {

// The validated record of a session folder, whose name must be the record's session.
RecoveryRecord readRecovery(const QString& sessionFolder);

} // namespace ProjectStore
