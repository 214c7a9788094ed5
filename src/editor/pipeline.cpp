// Pages are never stored: photos per page, drawing order and layout frames are computed
// from the controls and the photo list whenever someone asks.
#include "editor/controller.h"

#include "core/cellgeometry.h"
#include "core/framegeometry.h"
#include "editor/controlvalues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <algorithm>

namespace {

std::optional<QString> selectedTitle(const QComboBox* popup) {
    if (popup->currentIndex() < 0)
        return std::nullopt;
    return popup->currentText();
}

// Optional sign and decimal digits, nothing else, and no overflow.
std::optional<qint64> strictInteger(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

qint64 integerTitle(const QComboBox* popup, qint64 fallback) {
    const auto title = selectedTitle(popup);
    return title ? strictInteger(*title).value_or(fallback) : fallback;
}

double numberTitle(const QComboBox* popup, double fallback) {
    const auto title = selectedTitle(popup);
    bool ok = false;
    const double value = title ? title->toDouble(&ok) : fallback;
    return ok ? value : fallback;
}

double centimetres(const QLineEdit* field) {
    bool ok = false;
    const double value = field->text().toDouble(&ok);
    return ok ? value : 0;
}

void selectTitle(QComboBox* popup, const QString& title) {
    const int index = popup->findText(title);
    if (index >= 0)
        popup->setCurrentIndex(index);
}

QSizeF pixelSize(const Photo& photo) {
    return QSizeF(photo.displayedPixels());
}

bool samePixels(const QList<QSizeF>& a, const QList<QSizeF>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const QSizeF& x, const QSizeF& y) {
        return x.width() == y.width() && x.height() == y.height();
    });
}

} // namespace

QSizeF Controller::paperSize() const {
    const QString title = selectedTitle(paper).value_or(QStringLiteral("A4"));
    const bool known = title == QLatin1String("A3") || title == QLatin1String("A5");
    return pageSize(known ? title : QStringLiteral("A4"), landscape->isChecked());
}

qint64 Controller::perPage() const {
    if (automaticLayout)
        return std::clamp<qint64>(photos.size(), 1, 36);
    if (sameSize->isChecked())
        return std::max<qint64>(equalCapacity(paperSize(), currentSettingsForCapacity()), 1);
    return std::max<qint64>(integerTitle(count, 4), 1);
}

qint64 Controller::pageCount() const {
    const qint64 per = perPage();
    return std::max<qint64>(1, (photos.size() + per - 1) / per);
}

QList<qint64> Controller::indicesForPage(qint64 page) const {
    const qint64 per = perPage();
    const qint64 start = page * per;
    const qint64 end = std::min<qint64>((page + 1) * per, photos.size());
    QList<qint64> indices;
    for (qint64 i = std::max<qint64>(start, 0); i < end; ++i)
        indices.append(i);
    // Stable: equal layer orders keep list order, so the later photo is drawn on top.
    std::stable_sort(indices.begin(), indices.end(),
                     [this](qint64 a, qint64 b) { return photos[a].layerOrder < photos[b].layerOrder; });
    return indices;
}

QList<qint64> Controller::pageIndices() const {
    return indicesForPage(page);
}

QList<QRectF> Controller::pageCells(qint64 page) {
    const qint64 per = perPage();
    const qint64 used = std::clamp<qint64>(photos.size() - page * per, 0, per);
    if (automaticLayout) {
        const qint64 start = page * per;
        if (used == 0 || start < 0)
            return {};
        QList<QSizeF> pixels;
        for (qint64 i = start; i < start + used; ++i)
            pixels.append(pixelSize(photos[i]));
        const PageSettings settings = currentSettings();
        const QSizeF size = paperSize();
        const auto& cache = naturalLayoutCache;
        if (cache && cache->size.width() == size.width() && cache->size.height() == size.height() &&
            cache->margin == settings.margin && cache->gap == settings.gap &&
            samePixels(cache->pixels, pixels))
            return cache->frames;
        QList<QRectF> frames = naturalPhotoCells(size, double(settings.margin), double(settings.gap), pixels);
        naturalLayoutCache = NaturalLayout{size, settings.margin, settings.gap, pixels, frames};
        return frames;
    }
    if (sameSize->isChecked())
        return equalCells(paperSize(), currentSettingsForCapacity(), used);
    return cells(paperSize(), numberTitle(margin, 8), numberTitle(gap, 3), per, used);
}

QRectF Controller::autoFrame(qint64 index) {
    if (index < 0 || index >= photos.size())
        throw issue(QStringLiteral("Fotoğraf seçin."));
    const qint64 per = perPage();
    const QList<QRectF> pageCellList = pageCells(index / per);
    const qint64 slot = index % per;
    if (slot >= pageCellList.size())
        throw issue(QStringLiteral("Bu ölçü kâğıda sığmıyor."));
    const QRectF cell = pageCellList[slot];
    if (automaticLayout || sameSize->isChecked() || commonFit->currentIndex() == 1)
        return cell;
    return imageRect(pixelSize(photos[index]), cell, false, 1);
}

QRectF Controller::photoFrame(qint64 index) {
    if (index >= 0 && index < photos.size() && photos[index].frame)
        return *photos[index].frame;
    return autoFrame(index);
}

PageSettings Controller::currentSettings() const {
    PageSettings settings = currentSettingsForCapacity();
    settings.paper = selectedTitle(paper).value_or(QStringLiteral("A4"));
    settings.aspect = std::max(fit->currentIndex(), 0);
    settings.horizontal = landscape->isChecked();
    settings.equalSize = sameSize->isChecked();
    settings.cropToFill = commonFit->currentIndex() == 1;
    settings.automaticLayout = automaticLayout;
    if (cutMarksBox->isChecked())
        settings.cutMarks = true;
    return settings;
}

void Controller::applySettings(const PageSettings& settings) {
    // Setting controls from code is not a user's choice: no control may act on it.
    const QSignalBlocker blockers[] = {
        QSignalBlocker(cutMarksBox), QSignalBlocker(paper),        QSignalBlocker(count),
        QSignalBlocker(margin),      QSignalBlocker(gap),          QSignalBlocker(sameSize),
        QSignalBlocker(commonWidth), QSignalBlocker(commonHeight), QSignalBlocker(commonFit),
        QSignalBlocker(fit),         QSignalBlocker(landscape)};
    automaticLayout = settings.automaticLayout.value_or(false);
    cutMarksBox->setChecked(settings.cutMarks == true);
    selectTitle(paper, settings.paper);
    selectTitle(count, QString::number(settings.count));
    // Margins and gaps from templates or projects may be missing from the pop-up.
    chooseTitle(margin, QString::number(settings.margin));
    chooseTitle(gap, QString::number(settings.gap));
    sameSize->setChecked(settings.equalSize == true);
    showMillimetresAsCentimetres(commonWidth, settings.commonWidth());
    showMillimetresAsCentimetres(commonHeight, settings.commonHeight());
    commonFit->setCurrentIndex(settings.cropToFill == true ? 1 : 0);
    fit->setCurrentIndex(int(settings.aspect));
    landscape->setChecked(settings.horizontal);
}

PageSettings Controller::currentSettingsForCapacity() const {
    PageSettings settings;
    settings.count = integerTitle(count, 4);
    settings.margin = integerTitle(margin, 8);
    settings.gap = integerTitle(gap, 3);
    settings.equalSize = true;
    settings.photoWidth = centimetres(commonWidth) * 10;
    settings.photoHeight = centimetres(commonHeight) * 10;
    return settings;
}
