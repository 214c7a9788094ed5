// Passport photos: a few prints of the selected photo in filled boxes of an official size, or
// in boxes that share the sheet between them.
#include "editor/controller.h"

#include "editor/controlvalues.h"
#include "platform/dialogs.h"
#include "look/stacks.h"
#include "look/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <memory>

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

// Filled boxes of the chosen size; a divided sheet takes exactly `total` of them per page.
void preparePortraits(Controller& work, const PortraitSize& size, qint64 total) {
    work.automaticLayout = false;
    setChecked(work.sameSize, true);
    chooseTitle(work.margin, QStringLiteral("5"));
    chooseTitle(work.gap, QStringLiteral("2"));
    chooseIndex(work.commonFit, 1);
    const bool divided = size.width == 0;
    const QSizeF box = divided ? dividedBox(work.paperSize(), total) : QSizeF(size.width, size.height);
    showCentimetres(work.commonWidth, box.width());
    showCentimetres(work.commonHeight, box.height());
    chooseTitle(work.count, divided ? QString::number(total) : QStringLiteral("36"));
}

QComboBox* popUp(const QString& name, const QStringList& items, const QString& selected) {
    auto* popup = new QComboBox;
    popup->setObjectName(name);
    popup->addItems(items);
    popup->setCurrentText(selected);
    return popup;
}

} // namespace

void Controller::portraitDialog() {
    if (!hasSelection()) {
        show(QStringLiteral("Önce vesikalık hazırlayacağınız fotoğrafı ekleyip seçin."));
        return;
    }
    QStringList sizeTitles;
    for (const PortraitSize& size : portraitSizes())
        sizeTitles.append(size.title);
    QComboBox* size = popUp(QStringLiteral("size"), sizeTitles, sizeTitles.first());
    QComboBox* total =
        popUp(QStringLiteral("total"),
              {QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("12")},
              QStringLiteral("6"));
    const QList<QWidget*> items = {textLabel(QStringLiteral("Fotoğraf ölçüsü"), 12), size,
                                   textLabel(QStringLiteral("Toplam adet"), 12), total};
    const std::unique_ptr<QWidget> accessory(stack(items, true));
    fillWidth(size);
    fillWidth(total);
    accessory->setFixedSize(300, 130);

    dialogs::Alert alert;
    alert.message = QStringLiteral("Vesikalık baskı hazırla");
    alert.informativeText = QStringLiteral(
        "Ölçüyü başvuruyu isteyen kurumdan doğrulayın. Yüz ve biyometrik uygunluk otomatik düzeltilmez.");
    alert.buttons = {QStringLiteral("Baskı düzenini hazırla"), QStringLiteral("İptal")};
    alert.accessory = accessory.get();
    if (dialogs::ask(alert) != 0)
        return;

    bool readable = false;
    qint64 prints = total->currentText().toLongLong(&readable);
    if (!readable)
        prints = 6;
    preparePortraits(*this, portraitSizes().value(size->currentIndex(), portraitSizes().first()), prints);
    settingsChanged();
    // Even when the sizes were refused, the photo gets its prints on the layout as it stands.
    copiesField->setText(QString::number(prints));
    applyCopies();
}
