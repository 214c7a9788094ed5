#pragma once

#include "core/pagesettings.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUuid>
#include <optional>

// One photo of a work. A value: copies share the (never changed) preview image.
struct Photo {
    QUuid id = QUuid::createUuid();
    std::optional<QUuid> copyGroup;
    std::optional<bool> fitEntireImage;
    std::optional<bool> scanEnhance;
    double zoom = 1.0;
    std::optional<QRectF> frame; // manual frame in sheet millimetres
    qint64 quarterTurns = 0;
    qint64 layerOrder = 0;
    QString file; // absolute path of the work's own copy
    QString title;
    QImage preview; // upright, longer side at most 420 pixels; implicitly shared
    qint64 width = 0;  // upright pixel width
    qint64 height = 0; // upright pixel height

    // Reads an image file; throws an Error with the system's message on every failure.
    static Photo read(const QString& file, const QString& title);
    // A title as a photo keeps it: shortened to its limit.
    static QString keptTitle(const QString& title);
    // Copies the file into the folder under a fresh "<ID>.image" name and reads the copy.
    static Photo readCopy(const QString& source, const QString& title, const QString& folder);
    // The file decoded again at full resolution, upright. Throws on failure.
    QImage fullImage() const;
    QSize displayedPixels() const;

    // The copy-group key: copyGroup when present, else id.
    QUuid groupKey() const { return copyGroup.value_or(id); }
};

// The placement of one photo, the unit of undo for canvas edits.
struct PhotoTransform {
    QUuid id;
    std::optional<QRectF> frame;
    double zoom;
    qint64 turns;
    qint64 order;

    static PhotoTransform of(const Photo& photo);
    // A zoom that is not a number equals nothing, not even itself.
    friend bool operator==(const PhotoTransform& a, const PhotoTransform& b);
};

// The whole work, the unit of undo for whole-work changes.
struct DocumentSnapshot {
    QList<Photo> photos;
    PageSettings settings;
    qint64 selected = -1;
    qint64 page = 0;
};
