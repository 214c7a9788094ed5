#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// An update offer as the offer record carries it.
struct UpdatePayload {
    bool available = false;
    std::optional<bool> mandatory;
    std::optional<QString> version;
    std::optional<QString> minRequiredVersion; // carried along; nothing reads it
    std::optional<QString> downloadUrl;
    std::optional<QString> sha256;
    std::optional<QString> releaseNotes;

    // One JSON object: "available" must be a Boolean; the rest may be missing or null, but a
    // present value of another type fails. Throws Error.
    static UpdatePayload fromJson(const QByteArray& bytes);
    // Compact JSON with "available" always and the other keys only when present.
    QByteArray toJson() const;

    bool operator==(const UpdatePayload&) const = default;
};
