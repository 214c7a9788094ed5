/*
 * Builds page settings for equal-size boxes. The common box size is stored in millimetres only
 * after a round trip through the centimetre text the size fields use.
 */
#include "editor/equalboxes.h"

#include "editor/work.h"

#include <QLocale>

namespace {

double typedMillimetres(double centimetres) {
    // Takes the shortest decimal text of the centimetres, reads it back as centimetres and
    // multiplies by 10. For example, 10 cm is stored as 100 mm.
    return centimetresOf(QString::number(centimetres, 'g', QLocale::FloatingPointShortest)) * 10;
}

} // namespace

void setTypedBox(PageSettings& settings, QSizeF centimetres) {
    settings.photoWidth = typedMillimetres(centimetres.width());
    settings.photoHeight = typedMillimetres(centimetres.height());
}

PageSettings equalBoxes(PageSettings settings, QSizeF centimetres, qint64 margin, qint64 gap, qint64 count,
                        bool fill) {
    settings.automaticLayout = false;
    settings.equalSize = true;
    settings.margin = margin;
    settings.gap = gap;
    settings.count = count;
    settings.cropToFill = fill;
    setTypedBox(settings, centimetres);
    return settings;
}
