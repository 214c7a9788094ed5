// Passport photos: a few prints of the selected photo in filled boxes of an official size, or
// in boxes that share the sheet between them.
#include "editor/work.h"

#include "editor/equalboxes.h"

namespace {

struct PortraitSize {
    QString title;
    double width = 0; // centimetres; 0 divides the sheet
    double height = 0;
};

const QList<PortraitSize>& portraitSizes() {
    static const QList<PortraitSize> sizes = {{QStringLiteral("Sayfayı eşit böl")},
                                              {QStringLiteral("3,5 × 4,5 cm"), 3.5, 4.5},
                                              {QStringLiteral("5 × 6 cm"), 5, 6}};
    return sizes;
}

// `total` boxes sharing the sheet with a 5 mm margin and 2 mm gaps, in centimetres.
QSizeF dividedBox(QSizeF sheet, qint64 total) {
    const qint64 columns = total < 7 ? 2 : 3;
    const qint64 rows = (total + columns - 1) / columns;
    const double width = ((sheet.width() - 10) - 2 * double(columns - 1)) / double(columns);
    const double height = ((sheet.height() - 10) - 2 * double(rows - 1)) / double(rows);
    return QSizeF(width / 10, height / 10);
}

} // namespace

const QStringList& Work::portraitSizeTitles() {
    static const QStringList titles = [] {
        QStringList list;
        for (const PortraitSize& size : portraitSizes())
            list.append(size.title);
        return list;
    }();
    return titles;
}

// Filled boxes of the chosen size; a divided sheet takes exactly `prints` of them per page.
void Work::preparePortraits(qint64 sizeIndex, qint64 prints) {
    const PortraitSize size = portraitSizes().value(sizeIndex, portraitSizes().first());
    const bool divided = size.width == 0;
    const QSizeF box = divided ? dividedBox(paperSize(), prints) : QSizeF(size.width, size.height);
    changeSettings(equalBoxes(currentSettings(), box, 5, 2, divided ? prints : 36, true));
    emit settingsChanged(); // the box sizes as they are given, whatever was typed
    // Even when the sizes were refused, the photo gets its prints on the layout as it stands.
    applyCopies(QString::number(prints));
}
