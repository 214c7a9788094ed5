// Ready templates: page settings for the usual print jobs in one click, and the template that
// the present settings match.
#include "editor/work.h"

#include "editor/equalboxes.h"

#include <array>
#include <cmath>
#include <optional>

namespace {

// The box of an equal-size template in centimetres on this sheet; the first three divide it.
std::optional<QSizeF> readyBox(qint64 tag, QSizeF sheet) {
    const double w = sheet.width();
    const double h = sheet.height();
    switch (tag) {
    case 0:
        return QSizeF((w - 10) / 10, (h - 10) / 10);
    case 1:
        return QSizeF((w - 10) / 10, ((h - 13) / 2) / 10);
    case 2:
        return QSizeF(((w - 13) / 2) / 10, ((h - 13) / 2) / 10);
    case 3:
        return QSizeF(6.35, 8.89);
    case 4:
        return QSizeF(9, 13);
    case 5:
        return QSizeF(10, 14);
    case 6:
        return QSizeF(10, 15);
    default:
        return std::nullopt;
    }
}

// Equal boxes with a 5 mm margin and 3 mm gaps, whole photos.
PageSettings readyBoxes(PageSettings settings, qint64 tag) {
    static const qint64 counts[] = {1, 2, 4};
    qint64 count = 36;
    if (tag <= 2) {
        count = counts[tag];
    } else {
        settings.horizontal = false;
        if (tag == 3) {
            settings.paper = QStringLiteral("A4");
            count = 9;
        }
    }
    return equalBoxes(settings, *readyBox(tag, pageSize(settings.paper, settings.horizontal)), 5, 3, count,
                      false);
}

// Eight identity cards at their real size on portrait A4.
PageSettings identityCards(PageSettings settings) {
    settings.paper = QStringLiteral("A4");
    settings.horizontal = false;
    return equalBoxes(settings, QSizeF(8.56, 5.4), 12, 8, 8, false);
}

bool near(double a, double b, double tolerance) {
    return std::abs(a - b) <= tolerance;
}

} // namespace

const QStringList& Work::readyTemplateTitles() {
    static const QStringList titles = {QStringLiteral("Tam sayfa"),       QStringLiteral("2 eşit fotoğraf"),
                                       QStringLiteral("4 eşit fotoğraf"), QStringLiteral("Cüzdan · 9’lu"),
                                       QStringLiteral("9 × 13 cm"),       QStringLiteral("10 × 14 cm"),
                                       QStringLiteral("10 × 15 cm"),      QStringLiteral("Vesikalık…"),
                                       QStringLiteral("2 × A5 · Kapak"),  QStringLiteral("Kimlik · 1:1")};
    return titles;
}

// Tag 7, the passport prints, asks its questions first and ends in preparePortraits.
void Work::readyTemplate(qint64 tag) {
    if (busy)
        return;
    PageSettings proposed;
    if (tag == 9) {
        proposed = identityCards(currentSettings());
    } else if (tag == 8) {
        // Taken as stored settings are, the layout mode with them.
        PageSettings covers = PageSettings::a5NotebookCovers;
        covers.automaticLayout = covers.automaticLayout.value_or(false);
        proposed = covers;
    } else if (readyBox(tag, paperSize())) {
        proposed = readyBoxes(currentSettings(), tag);
    } else {
        return;
    }
    changeSettings(proposed);
    emit settingsChanged(); // the template's sizes as it gives them, whatever was typed
}

std::optional<qint64> Work::matchingTemplate() const {
    const PageSettings current = currentSettings();
    const double w = current.commonWidth();
    const double h = current.commonHeight();
    std::optional<qint64> result;
    if (current.equalSize == true) {
        // The page-dividing templates count only at their own number of boxes per page.
        const qint64 per = perPage();
        const QSizeF sheet = paperSize();
        for (qint64 tag = 0; tag <= 6 && !result; ++tag) {
            const QSizeF box = *readyBox(tag, sheet) * 10;
            const bool perPageFits = tag > 2 || per == std::array<qint64, 3>{1, 2, 4}[tag];
            if (perPageFits && near(w, box.width(), 0.01) && near(h, box.height(), 0.01))
                result = tag;
        }
    }
    if (current.matchesA5NotebookCovers())
        result = 8;
    if (current.equalSize == true && current.paper == QLatin1String("A4") && !current.horizontal &&
        near(w / 10, 8.56, 0.02) && near(h / 10, 5.4, 0.02))
        result = 9;
    return result;
}
