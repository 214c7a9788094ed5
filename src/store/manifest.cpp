/*
 * Reads, checks and writes the manifest of a saved work as JSON. fromJson reads fields strictly
 * through jsonread but checks no rules. validate applies the list rules first, then the page
 * settings, then each photo, and throws the first failure as an Error. encoded validates and then
 * writes compact JSON. fingerprint hashes the encoded bytes of a copy whose selection and page are
 * reset, so a change to those alone leaves the fingerprint as it was.
 */
#include "store/manifest.h"

#include "core/characters.h"
#include "core/error.h"
#include "core/jsonread.h"
#include "store/fileops.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cmath>

namespace {

Error listError() {
    return issue(QStringLiteral("Proje biçimi veya fotoğraf listesi geçersiz."));
}
Error photoError() {
    return issue(QStringLiteral("Projedeki fotoğraf kaydı geçersiz."));
}

// Must be finite and strictly inside ±10000: 9999.5 passes, while 10000, infinity and NaN fail.
bool measureOk(double value) {
    return std::isfinite(value) && std::abs(value) < 10000;
}

void validateListShape(const ProjectManifest& m) {
    const qsizetype count = m.photos.size();
    // With photos, selected runs from -1 (none) to count−1. With no photos, only -1 or 0 pass. For
    // example, count 3 accepts -1 to 2, and count 0 accepts 0.
    const bool selectionOk = m.selected >= -1 && (count > 0 ? m.selected < count : m.selected <= 0);
    // Version must be 1 or 2, the title at most 200 characters, there may be at most 100 photos,
    // and page must lie between 0 and 100 inclusive.
    if ((m.version != 1 && m.version != 2) || characterCount(m.title) > 200 || count > 100 || m.page < 0 ||
        m.page > 100 || !selectionOk)
        throw listError();
    QSet<QUuid> ids;
    QSet<QString> assets;
    // Photo ids and asset names must each be unique across the list, so no two photos name the
    // same asset; a repeat of either throws the list error.
    for (const StoredPhoto& photo : m.photos) {
        if (ids.contains(photo.id) || assets.contains(photo.asset))
            throw listError();
        ids.insert(photo.id);
        assets.insert(photo.asset);
    }
}

void validatePhoto(const StoredPhoto& p) {
    const QString& a = p.asset;
    // The asset must be a name that fileops::isPlainName accepts, and no longer than 99
    // characters.
    if (!fileops::isPlainName(a) || characterCount(a) > 99)
        throw photoError();
    if (characterCount(p.title) > 1000)
        throw photoError();
    // Zoom must be finite and strictly between 0 and 10000, and turns between 0 and 3. Order is
    // not checked.
    if (!std::isfinite(p.zoom) || p.zoom <= 0 || p.zoom >= 10000 || p.turns < 0 || p.turns > 3)
        throw photoError();
    // The frame is checked only when the photo has one.
    if (p.frame)
        p.frame->validate();
}

} // namespace

StoredRect::StoredRect(double x, double y, double width, double height)
    : x(x), y(y), width(width), height(height) {}

StoredRect::StoredRect(const QRectF& rect) {
    // Normalising moves the origin so that the size is non-negative: (10, 10, −4, 6) is stored as
    // (6, 10, 4, 6).
    const QRectF r = rect.normalized();
    x = r.x();
    y = r.y();
    width = r.width();
    height = r.height();
}

void StoredRect::validate() const {
    const bool finite = measureOk(x) && measureOk(y) && measureOk(width) && measureOk(height);
    // The origin may be zero, but width and height must be positive, so a zero-size frame fails.
    if (!finite || x < 0 || y < 0 || width <= 0 || height <= 0)
        throw issue(QStringLiteral("Projedeki fotoğraf ölçüleri geçersiz."));
}

QJsonObject StoredRect::toJson() const {
    return QJsonObject{{QStringLiteral("x"), x},
                       {QStringLiteral("y"), y},
                       {QStringLiteral("width"), width},
                       {QStringLiteral("height"), height}};
}

StoredRect StoredRect::fromJson(const QJsonObject& o) {
    return StoredRect(jsonread::number(o, QStringLiteral("x")), jsonread::number(o, QStringLiteral("y")),
                      jsonread::number(o, QStringLiteral("width")),
                      jsonread::number(o, QStringLiteral("height")));
}

QJsonObject StoredPhoto::toJson() const {
    QJsonObject o{{QStringLiteral("id"), jsonread::uuidText(id)},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("asset"), asset},
                  {QStringLiteral("zoom"), zoom},
                  {QStringLiteral("turns"), turns},
                  {QStringLiteral("order"), order}};
    // Optional fields are written only when set, so an unset field adds no key to the encoded
    // bytes.
    if (frame)
        o.insert(QStringLiteral("frame"), frame->toJson());
    if (copyGroup)
        o.insert(QStringLiteral("copyGroup"), jsonread::uuidText(*copyGroup));
    if (fitEntireImage)
        o.insert(QStringLiteral("fitEntireImage"), *fitEntireImage);
    if (scanEnhance)
        o.insert(QStringLiteral("scanEnhance"), *scanEnhance);
    return o;
}

StoredPhoto StoredPhoto::fromJson(const QJsonObject& o) {
    StoredPhoto p;
    p.id = jsonread::uuid(o, QStringLiteral("id"));
    p.title = jsonread::string(o, QStringLiteral("title"));
    p.asset = jsonread::string(o, QStringLiteral("asset"));
    if (const auto frame = jsonread::optionalChild(o, QStringLiteral("frame")))
        p.frame = StoredRect::fromJson(*frame);
    p.zoom = jsonread::number(o, QStringLiteral("zoom"));
    p.turns = jsonread::integer(o, QStringLiteral("turns"));
    p.order = jsonread::integer(o, QStringLiteral("order"));
    p.copyGroup = jsonread::optionalUuid(o, QStringLiteral("copyGroup"));
    p.fitEntireImage = jsonread::optionalBoolean(o, QStringLiteral("fitEntireImage"));
    p.scanEnhance = jsonread::optionalBoolean(o, QStringLiteral("scanEnhance"));
    return p;
}

void ProjectManifest::validate() const {
    // The rules run in a fixed order: the list shape, then the settings, then each photo in list
    // order.
    validateListShape(*this);
    settings.validate();
    for (const StoredPhoto& photo : photos)
        validatePhoto(photo);
}

QByteArray ProjectManifest::encoded() const {
    // Validating first means an invalid manifest throws before any bytes are produced.
    validate();
    // QJsonObject keeps its keys sorted, and doubles are written in their shortest exact form,
    // so equal manifests give identical bytes and read back to the same values.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

QByteArray ProjectManifest::fingerprint() const {
    ProjectManifest copy = *this;
    // -1 and page 0 always pass validateListShape whatever the photo count, so the copy is still
    // valid, and two manifests that differ only in selection or page hash alike.
    copy.selected = -1;
    copy.page = 0;
    return QCryptographicHash::hash(copy.encoded(), QCryptographicHash::Sha256);
}

QJsonObject ProjectManifest::toJson() const {
    QJsonArray list;
    for (const StoredPhoto& photo : photos)
        list.append(photo.toJson());
    return QJsonObject{{QStringLiteral("version"), version},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("settings"), settings.toJson()},
                       {QStringLiteral("photos"), list},
                       {QStringLiteral("selected"), selected},
                       {QStringLiteral("page"), page}};
}

ProjectManifest ProjectManifest::fromJson(const QJsonObject& o) {
    ProjectManifest m;
    m.version = jsonread::integer(o, QStringLiteral("version"));
    m.title = jsonread::string(o, QStringLiteral("title"));
    m.settings = PageSettings::fromJson(jsonread::child(o, QStringLiteral("settings")));
    const QJsonArray list = jsonread::array(o, QStringLiteral("photos"));
    for (qsizetype i = 0; i < list.size(); ++i)
        m.photos.append(StoredPhoto::fromJson(jsonread::objectAt(list, i, QStringLiteral("photos"))));
    m.selected = jsonread::integer(o, QStringLiteral("selected"));
    m.page = jsonread::integer(o, QStringLiteral("page"));
    return m;
}
