/*
 * Converts an update offer between JSON bytes and UpdatePayload: fromJson reads every key, and
 * toJson writes only the ones that are present.
 */
#include "updater/updatepayload.h"

#include "core/jsonread.h"

#include <QJsonDocument>
#include <QJsonObject>

UpdatePayload UpdatePayload::fromJson(const QByteArray& bytes) {
    const QJsonObject o = jsonread::object(bytes);
    // The braced values fill the struct's members in declaration order, so this list must follow
    // the order of the fields in the header.
    return UpdatePayload{jsonread::boolean(o, QStringLiteral("available")),
                         jsonread::optionalBoolean(o, QStringLiteral("mandatory")),
                         jsonread::optionalString(o, QStringLiteral("version")),
                         jsonread::optionalString(o, QStringLiteral("minRequiredVersion")),
                         jsonread::optionalString(o, QStringLiteral("downloadUrl")),
                         jsonread::optionalString(o, QStringLiteral("sha256")),
                         jsonread::optionalString(o, QStringLiteral("releaseNotes"))};
}

QByteArray UpdatePayload::toJson() const {
    QJsonObject o{{QStringLiteral("available"), available}};
    // Presence decides, not the value: mandatory = false is written as "mandatory":false, while an
    // empty optional leaves the key out.
    if (mandatory)
        o.insert(QStringLiteral("mandatory"), *mandatory);
    const auto put = [&o](const QString& key, const std::optional<QString>& value) {
        if (value)
            o.insert(key, *value);
    };
    put(QStringLiteral("version"), version);
    put(QStringLiteral("minRequiredVersion"), minRequiredVersion);
    put(QStringLiteral("downloadUrl"), downloadUrl);
    put(QStringLiteral("sha256"), sha256);
    put(QStringLiteral("releaseNotes"), releaseNotes);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
