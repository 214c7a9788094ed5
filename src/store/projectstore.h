#pragma once

#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QUuid>

struct Photo;
struct ProjectManifest;

// Project bundles: a folder "<name>.vellumo" holding "project.json" and an "Assets" folder with one
// image per photo. Stateless; every operation may run on a background thread and throws an Error.
namespace ProjectStore {

inline constexpr QLatin1String extensionName("vellumo");

// Whether a name or path ends in the bundle extension, in any letter case.
bool isBundleName(const QString& path);
// The path with a bundle extension in any letter case written in lower case.
QString withLowerCaseExtension(const QString& path);

// The validated manifest of a bundle folder.
ProjectManifest read(const QString& bundle);

// The path of an asset inside the bundle's "Assets" folder, once it has been shown to be a plain
// file of acceptable size that lies in that folder.
QString assetURL(const QString& asset, const QString& bundle);

// Writes a complete bundle at `destination`, each photo's image copied from `sources` (photo id →
// image file). An existing bundle is replaced as a whole or, on any failure, left as it was.
void save(const ProjectManifest& manifest, const QHash<QUuid, QString>& sources, const QString& destination);

} // namespace ProjectStore

// The photos of a manifest with their stored values, as a work holds them once opened, without
// their images being read.
QList<Photo> storedPhotos(const ProjectManifest& manifest);

// The photos of a manifest, read from the bundle's assets or from copies made in `target`
// (copy true), with the stored values in place of the fresh ones.
QList<Photo> loadProjectPhotos(const ProjectManifest& manifest, const QString& bundle, const QString& target,
                               bool copy);
