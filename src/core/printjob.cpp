/*
 * Writes, reads and checks the JSON record of a browser print job. Writing builds each object by
 * hand from Qt's compact encoding of single values, so keys come out in field order: photoText
 * nests inside the photos array that toJson puts together, and both go through objectText. Reading
 * goes the other way through the jsonread helpers, one field at a time, and never validates.
 * validate is a separate call that applies the value rules to a decoded job.
 */
#include "core/printjob.h"

#include "core/addressrules.h"
#include "core/error.h"
#include "core/jsonread.h"

#include <QByteArrayList>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <utility>

namespace {

// QJsonObject always sorts its keys, while a job is written in field order; so objects are
// put together here from Qt's own encoding of each value.
QByteArray encoded(const QJsonValue& value) {
    // QJsonDocument only encodes an array or object, so the value is wrapped in a one-element
    // array and the brackets are cut off. For example, the string a"b encodes as ["a\"b"], and
    // mid(1, size - 2) leaves "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

using Members = QList<std::pair<QString, QByteArray>>; // key, encoded value

// Values arrive already encoded and only keys are encoded here, so both get Qt's escaping. Parts
// are joined with bare commas, with no spaces, as in the compact form.
QByteArray objectText(const Members& members) {
    QByteArrayList parts;
    for (const auto& [key, value] : members)
        parts += encoded(key) + ':' + value;
    return '{' + parts.join(',') + '}';
}

QByteArray photoText(const PhotoRequest& photo) {
    Members members = {{QStringLiteral("url"), encoded(photo.url)},
                       {QStringLiteral("title"), encoded(photo.title)},
                       {QStringLiteral("quality"), encoded(photo.quality)}};
    // An absent preview is left out rather than written as null; fromJson reads a missing or null
    // preview back as absent, so the round trip gives an equal request.
    if (photo.preview)
        members.append({QStringLiteral("preview"), encoded(*photo.preview)});
    return objectText(members);
}

PhotoRequest photoFromJson(const QJsonObject& object) {
    return PhotoRequest{jsonread::string(object, QStringLiteral("url")),
                        jsonread::string(object, QStringLiteral("title")),
                        jsonread::string(object, QStringLiteral("quality")),
                        jsonread::optionalString(object, QStringLiteral("preview"))};
}

bool isPaper(const QString& paper) {
    return paper == QLatin1String("A3") || paper == QLatin1String("A4") || paper == QLatin1String("A5");
}

} // namespace

// A preview, when present, must be accepted by previewData or previewDownloadURL. Then "original"
// needs a url that originalURL accepts, and "unresolved" needs an empty url and a preview; any
// other quality fails.
bool PhotoRequest::isValid() const {
    if (preview && !previewData(*preview) && !previewDownloadURL(*preview))
        return false;
    if (quality == QLatin1String("original") && originalURL(url))
        return true;
    return quality == QLatin1String("unresolved") && url.isEmpty() && preview.has_value();
}

void PrintJob::validate() const {
    // The rules are: version exactly 1, 1 to 100 photos, count 1 to 36, paper A3, A4 or A5, and
    // every photo valid.
    const bool valid = version == 1 && !photos.isEmpty() && photos.size() <= 100 && count >= 1 &&
                       count <= 36 && isPaper(paper) &&
                       std::all_of(photos.cbegin(), photos.cend(), [](const auto& p) { return p.isValid(); });
    if (!valid)
        throw issue(QStringLiteral("Asıl görsel veya önizleme adresi geçersiz."));
}

QByteArray PrintJob::toJson() const {
    QByteArrayList photoTexts;
    for (const PhotoRequest& photo : photos)
        photoTexts += photoText(photo);
    // The photos value is already JSON text, so it is inserted as it is; passing it through
    // encoded would turn it into a string.
    return objectText({{QStringLiteral("version"), encoded(version)},
                       {QStringLiteral("paper"), encoded(paper)},
                       {QStringLiteral("count"), encoded(count)},
                       {QStringLiteral("photos"), '[' + photoTexts.join(',') + ']'}});
}

PrintJob PrintJob::fromJson(const QByteArray& bytes) {
    return fromJson(jsonread::object(bytes));
}

PrintJob PrintJob::fromJson(const QJsonObject& object) {
    // Fields are read in their order, so a record with several faults names the first.
    PrintJob job;
    job.version = jsonread::integer(object, QStringLiteral("version"));
    job.paper = jsonread::string(object, QStringLiteral("paper"));
    job.count = jsonread::integer(object, QStringLiteral("count"));
    const QString photosKey = QStringLiteral("photos");
    const QJsonArray array = jsonread::array(object, photosKey);
    job.photos.reserve(array.size());
    // Photos are read in array order, and the first element that fails throws, so no partial job
    // is returned.
    for (qsizetype i = 0; i < array.size(); ++i)
        job.photos.append(photoFromJson(jsonread::objectAt(array, i, photosKey)));
    return job;
}
