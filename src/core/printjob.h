#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class QJsonObject;

// One photo that a browser job asks for.
struct PhotoRequest {
    // The original image when quality is "original"; empty when it is "unresolved".
    QString url;
    QString title;
    // "original" or "unresolved".
    QString quality;
    // An inline data URI or a thumbnail address.
    std::optional<QString> preview;

    bool isValid() const;

    friend bool operator==(const PhotoRequest&, const PhotoRequest&) = default;
};

// The record with which the browser extension hands photos to the application, through the
// bridge and the inbox folder "Jobs".
struct PrintJob {
    qint64 version = 0;
    QString paper;
    qint64 count = 0;
    QList<PhotoRequest> photos;

    // Throws one and the same message whichever rule fails; changes nothing.
    void validate() const;

    // Compact JSON with the keys in field order; an absent preview is left out.
    QByteArray toJson() const;
    // Strict: required keys with their JSON types, a missing or null preview is absent, other
    // keys are ignored. Decoding does not validate.
    static PrintJob fromJson(const QByteArray& bytes);
    static PrintJob fromJson(const QJsonObject& object);

    friend bool operator==(const PrintJob&, const PrintJob&) = default;
};
