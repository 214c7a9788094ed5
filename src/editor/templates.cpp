// Ready templates: page settings for the usual print jobs in one click, and the mark on the
// template that the present settings match.
#include "editor/controller.h"

#include "editor/controlvalues.h"
#include "look/buttons.h"
#include "look/stacks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace {

const QStringList& templateTitles() {
    static const QStringList titles = {QStringLiteral("Tam sayfa"),       QStringLiteral("2 eşit fotoğraf"),
                                       QStringLiteral("4 eşit fotoğraf"), QStringLiteral("Cüzdan · 9’lu"),
                                       QStringLiteral("9 × 13 cm"),       QStringLiteral("10 × 14 cm"),
                                       QStringLiteral("10 × 15 cm"),      QStringLiteral("Vesikalık…"),
                                       QStringLiteral("2 × A5 · Kapak"),  QStringLiteral("Kimlik · 1:1")};
    return titles;
}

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
void equalBoxes(Controller& work, qint64 tag) {
    static const QStringList counts = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")};
    work.automaticLayout = false;
    setChecked(work.sameSize, true);
    chooseTitle(work.margin, QStringLiteral("5"));
    chooseTitle(work.gap, QStringLiteral("3"));
    chooseTitle(work.count, QStringLiteral("36"));
    chooseIndex(work.commonFit, 0);
    if (tag <= 2) {
        chooseTitle(work.count, counts.at(tag));
    } else {
        setChecked(work.landscape, false);
        if (tag == 3) {
            chooseTitle(work.paper, QStringLiteral("A4"));
            chooseTitle(work.count, QStringLiteral("9"));
        }
    }
    const QSizeF box = *readyBox(tag, work.paperSize());
    showCentimetres(work.commonWidth, box.width());
    showCentimetres(work.commonHeight, box.height());
}

// Eight identity cards at their real size on portrait A4.
void identityCards(Controller& work) {
    work.automaticLayout = false;
    chooseTitle(work.paper, QStringLiteral("A4"));
    setChecked(work.landscape, false);
    setChecked(work.sameSize, true);
    chooseTitle(work.margin, QStringLiteral("12"));
    chooseTitle(work.gap, QStringLiteral("8"));
    chooseTitle(work.count, QStringLiteral("8"));
    chooseIndex(work.commonFit, 0);
    showCentimetres(work.commonWidth, 8.56);
    showCentimetres(work.commonHeight, 5.4);
}

bool near(double a, double b, double tolerance) {
    return std::abs(a - b) <= tolerance;
}

} // namespace

QWidget* Controller::makeReadyTemplates() {
    QList<QWidget*> rows;
    QList<QWidget*> pair;
    for (qsizetype tag = 0; tag < templateTitles().size(); ++tag) {
        // The action needs its own button, which exists only once button() has made it.
        auto self = std::make_shared<ActionButton*>(nullptr);
        ActionButton* made = button(
            templateTitles().at(tag), [this, self] { readyTemplate(*self); }, true);
        *self = made;
        made->setProperty("tag", qint64(tag));
        made->setLayoutIcon(0);
        readyButtons.append(made);
        pair.append(made);
        if (pair.size() == 2) {
            QWidget* row = stack(pair);
            equalWidths(row);
            rows.append(row);
            pair.clear();
        }
    }
    QWidget* block = stack(rows, true);
    for (QWidget* row : std::as_const(rows))
        fillWidth(row);
    return block;
}

void Controller::readyTemplate(ActionButton* sender) {
    if (busy || !sender)
        return;
    const qint64 tag = sender->property("tag").toLongLong();
    if (tag == 7) {
        portraitDialog();
        return;
    }
    if (tag == 9)
        identityCards(*this);
    else if (tag == 8)
        applySettings(PageSettings::a5NotebookCovers);
    else if (readyBox(tag, paperSize()))
        equalBoxes(*this, tag);
    else
        return;
    settingsChanged();
}

void Controller::syncReadyButtons() {
    if (automaticLayoutButton)
        automaticLayoutButton->setChosen(automaticLayout);
    const PageSettings settings = currentSettings();
    const double w = settings.commonWidth();
    const double h = settings.commonHeight();
    std::optional<qint64> result;
    if (settings.equalSize == true) {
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
    if (settings.matchesA5NotebookCovers())
        result = 8;
    if (settings.equalSize == true && settings.paper == QLatin1String("A4") && !settings.horizontal &&
        near(w / 10, 8.56, 0.02) && near(h / 10, 5.4, 0.02))
        result = 9;
    // Template buttons carry their index as the "tag" property.
    for (ActionButton* button : std::as_const(readyButtons))
        button->setChosen(result && button->property("tag").toLongLong() == *result);
}
