// Pages are never stored: photos per page, drawing order and layout frames are computed
// from the settings and the photo list whenever someone asks.
#include "editor/work.h"

#include "core/cellgeometry.h"
#include "core/framegeometry.h"

#include <algorithm>

namespace {

const QStringList& paperTitles() {
    static const QStringList titles = {QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A5")};
    return titles;
}

// A length as its centimetre field shows it and reads it back.
double shownMillimetres(double millimetres) {
    return centimetresOf(centimetreText(millimetres)) * 10;
}

QSizeF pixelSize(const Photo& photo) {
    return QSizeF(photo.displayedPixels());
}

bool samePixels(const QList<QSizeF>& a, const QList<QSizeF>& b) {
    // The four-iterator std::equal also returns false when the lists differ in length, so a
    // changed photo count never matches the cache.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const QSizeF& x, const QSizeF& y) {
        return x.width() == y.width() && x.height() == y.height();
    });
}

} // namespace

QSizeF Work::paperSize() const {
    // Any paper title other than A3 or A5 is treated as A4.
    const bool known = settings.paper == QLatin1String("A3") || settings.paper == QLatin1String("A5");
    return pageSize(known ? settings.paper : QStringLiteral("A4"), settings.horizontal);
}

qint64 Work::perPage() const {
    // Automatic layout puts every photo on one page, with at least 1 and at most 36 slots. For
    // example, 40 photos give 36 per page.
    if (automaticLayout)
        return std::clamp<qint64>(photos.size(), 1, 36);
    if (settings.equalSize == true)
        return std::max<qint64>(equalCapacity(paperSize(), currentSettingsForCapacity()), 1);
    return std::max<qint64>(settings.count, 1);
}

qint64 Work::pageCount() const {
    const qint64 per = perPage();
    // Uses ceiling division with at least one page. For example, 7 photos at 4 per page give 2
    // pages, and no photos give 1.
    return std::max<qint64>(1, (photos.size() + per - 1) / per);
}

QList<qint64> Work::indicesForPage(qint64 page) const {
    const qint64 per = perPage();
    const qint64 start = page * per;
    // The last page may hold fewer photos. For example, with 4 per page and 6 photos, page 1 lists
    // indices 4 and 5.
    const qint64 end = std::min<qint64>((page + 1) * per, photos.size());
    QList<qint64> indices;
    for (qint64 i = std::max<qint64>(start, 0); i < end; ++i)
        indices.append(i);
    // Stable: equal layer orders keep list order, so the later photo is drawn on top.
    std::stable_sort(indices.begin(), indices.end(),
                     [this](qint64 a, qint64 b) { return photos[a].layerOrder < photos[b].layerOrder; });
    return indices;
}

QList<qint64> Work::pageIndices() const {
    return indicesForPage(page);
}

QList<QRectF> Work::pageCells(qint64 page) const {
    const qint64 per = perPage();
    // Counts the photos on this page, clamped so a page past the end gives 0 and a full page gives
    // per.
    const qint64 used = std::clamp<qint64>(photos.size() - page * per, 0, per);
    if (automaticLayout) {
        const qint64 start = page * per;
        if (used == 0 || start < 0)
            return {};
        QList<QSizeF> pixels;
        for (qint64 i = start; i < start + used; ++i)
            pixels.append(pixelSize(photos[i]));
        const QSizeF size = paperSize();
        const auto& cache = naturalLayoutCache;
        // The cached frames are reused only when the paper size, margin, gap and every photo's
        // pixel size match the last computation.
        if (cache && cache->size.width() == size.width() && cache->size.height() == size.height() &&
            cache->margin == settings.margin && cache->gap == settings.gap &&
            samePixels(cache->pixels, pixels))
            return cache->frames;
        QList<QRectF> frames = naturalPhotoCells(size, double(settings.margin), double(settings.gap), pixels);
        // The cache holds only the last layout computed, whichever page asked for it.
        naturalLayoutCache = NaturalLayout{size, settings.margin, settings.gap, pixels, frames};
        return frames;
    }
    if (settings.equalSize == true)
        return equalCells(paperSize(), currentSettingsForCapacity(), used);
    return cells(paperSize(), double(settings.margin), double(settings.gap), per, used);
}

QRectF Work::autoFrame(qint64 index) const {
    if (index < 0 || index >= photos.size())
        throw issue(QStringLiteral("Fotoğraf seçin."));
    const qint64 per = perPage();
    const QList<QRectF> pageCellList = pageCells(index / per);
    // The slot is the photo's cell on its page. For example, with 4 per page, index 6 takes cell 2
    // of page 1.
    const qint64 slot = index % per;
    // When the page has fewer cells than the slot needs, the photo has no place and an error is
    // raised.
    if (slot >= pageCellList.size())
        throw issue(QStringLiteral("Bu ölçü kâğıda sığmıyor."));
    const QRectF cell = pageCellList[slot];
    // These modes use the cell itself. Otherwise the photo is fitted whole inside the cell,
    // keeping its pixel proportions.
    if (automaticLayout || settings.equalSize == true || settings.cropToFill == true)
        return cell;
    return imageRect(pixelSize(photos[index]), cell, false, 1);
}

QRectF Work::photoFrame(qint64 index) const {
    // A manual frame stored on the photo takes precedence over the layout's.
    if (index >= 0 && index < photos.size() && photos[index].frame)
        return *photos[index].frame;
    return autoFrame(index);
}

PageSettings Work::currentSettings() const {
    PageSettings current = settings;
    // The layout mode is kept outside settings, so it is copied in for callers proposing changed
    // settings.
    current.automaticLayout = automaticLayout;
    return current;
}

PageSettings Work::currentSettingsForCapacity() const {
    // Only the fields the capacity depends on are copied, and the rest keep the PageSettings
    // defaults.
    PageSettings capacity;
    capacity.count = settings.count;
    capacity.margin = settings.margin;
    capacity.gap = settings.gap;
    capacity.equalSize = true;
    capacity.photoWidth = settings.photoWidth;
    capacity.photoHeight = settings.photoHeight;
    return capacity;
}

// The paper and count pop-ups offer only their own titles; the margin and gap pop-ups take
// any whole number; the fit pop-up has two choices and shows the first for any other; the
// sizes go through their centimetre fields.
PageSettings Work::shownSettings(const PageSettings& proposed) const {
    PageSettings shown;
    shown.paper = paperTitles().contains(proposed.paper) ? proposed.paper : settings.paper;
    // A count outside 1–36 keeps the current count.
    shown.count = proposed.count >= 1 && proposed.count <= 36 ? proposed.count : settings.count;
    shown.margin = proposed.margin;
    shown.gap = proposed.gap;
    // Aspect 1 stays 1, and every other value becomes 0.
    shown.aspect = int(proposed.aspect) == 1 ? 1 : 0;
    shown.horizontal = proposed.horizontal;
    shown.equalSize = proposed.equalSize == true;
    shown.photoWidth = shownMillimetres(proposed.commonWidth());
    shown.photoHeight = shownMillimetres(proposed.commonHeight());
    shown.cropToFill = proposed.cropToFill == true;
    // cutMarks is set only when true; otherwise it keeps its default.
    if (proposed.cutMarks == true)
        shown.cutMarks = true;
    return shown;
}

void Work::applySettings(const PageSettings& stored) {
    settings = shownSettings(stored);
    // The layout mode comes from the stored settings and is off when they carry none.
    automaticLayout = stored.automaticLayout.value_or(false);
}
