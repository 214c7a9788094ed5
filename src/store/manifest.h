#pragma once

#include "core/pagesettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <optional>

// A manual photo frame in sheet millimetres, origin top-left, y downward.
struct StoredRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    StoredRect() = default;
    StoredRect(double x, double y, double width, double height);
    // Takes the rectangle normalised: minimum corner, non-negative size.
    explicit StoredRect(const QRectF& rect);

    QRectF rect() const { return QRectF(x, y, width, height); }
    void validate() const;

    QJsonObject toJson() const;
    static StoredRect fromJson(const QJsonObject& object);

    friend bool operator==(const StoredRect&, const StoredRect&) = default;
};

// One photo of a saved work; `asset` names its image in the bundle's "Assets" folder.
struct StoredPhoto {
    QUuid id;
    QString title;
    QString asset;
    std::optional<StoredRect> frame{};
    double zoom = 0;
    qint64 turns = 0;
    qint64 order = 0;
    std::optional<QUuid> copyGroup{};
    std::optional<bool> fitEntireImage{};
    std::optional<bool> scanEnhance{};

    QJsonObject toJson() const;
    static StoredPhoto fromJson(const QJsonObject& object);

    friend bool operator==(const StoredPhoto&, const StoredPhoto&) = default;
};

// A whole work as it is saved to a bundle and kept in a recovery record.
struct ProjectManifest {
    qint64 version = 1;
    QString title;
    PageSettings settings{};
    QList<StoredPhoto> photos{};
    qint64 selected = -1;
    qint64 page = 0;

    // Throws the first failing rule's Error; changes nothing.
    void validate() const;
    // Validated, sorted-key JSON without whitespace; equal manifests give identical bytes.
    QByteArray encoded() const;
    // SHA-256 of encoded() with the selection and the page left out.
    QByteArray fingerprint() const;

    QJsonObject toJson() const;
    // Strict reading without validation: callers validate before use.
    static ProjectManifest fromJson(const QJsonObject& object);

    friend bool operator==(const ProjectManifest&, const ProjectManifest&) = default;
};
