// Ready templates: marking the one that the present settings match.
#include "editor/controller.h"

#include "window/buttons.h"

#include <cmath>

namespace {

struct TemplateBox {
    qint64 tag;
    qint64 onlyPerPage; // 0: any
    double width;       // millimetres
    double height;
};

// The boxes of the equal-size templates in the order they are tried; the first three divide
// the sheet with a 5 mm margin and 3 mm gaps.
QList<TemplateBox> templateBoxes(QSizeF sheet) {
    const double w = sheet.width();
    const double h = sheet.height();
    return {{0, 1, w - 10, h - 10},
            {1, 2, w - 10, (h - 13) / 2},
            {2, 4, (w - 13) / 2, (h - 13) / 2},
            {3, 0, 63.5, 88.9},
            {4, 0, 90, 130},
            {5, 0, 100, 140},
            {6, 0, 100, 150}};
}

bool near(double a, double b, double tolerance) {
    return std::abs(a - b) <= tolerance;
}

} // namespace

void Controller::syncReadyButtons() {
    if (automaticLayoutButton)
        automaticLayoutButton->setChosen(automaticLayout);
    const PageSettings settings = currentSettings();
    const double w = settings.commonWidth();
    const double h = settings.commonHeight();
    std::optional<qint64> result;
    if (settings.equalSize == true) {
        const qint64 per = perPage();
        for (const TemplateBox& box : templateBoxes(paperSize())) {
            if ((box.onlyPerPage == 0 || box.onlyPerPage == per) && near(w, box.width, 0.01) &&
                near(h, box.height, 0.01)) {
                result = box.tag;
                break;
            }
        }
    }
    if (settings.matchesA5NotebookCovers())
        result = 8;
    if (settings.equalSize == true && settings.paper == QLatin1String("A4") && !settings.horizontal &&
        near(w / 10, 8.56, 0.02) && near(h / 10, 5.4, 0.02))
        result = 9;
    // Template buttons carry their index as the "tag" property.
    for (ActionButton* button : std::as_const(readyButtons))
        button->setChosen(result && button->property("tag").toLongLong() == *result);
}
