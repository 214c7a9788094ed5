// Passport photos: the dialog that asks for their size and number.
#include "editor/work.h"
#include "look/stacks.h"
#include "look/theme.h"
#include "platform/dialogs.h"
#include "window/windowparts.h"

#include <QComboBox>
#include <QLabel>
#include <memory>

namespace {

QComboBox* popUp(const QString& name, const QStringList& items, const QString& selected) {
    auto* popup = new QComboBox;
    popup->setObjectName(name);
    popup->addItems(items);
    popup->setCurrentText(selected);
    return popup;
}

} // namespace

void portraitDialog(Work& work) {
    // Without a selected photo there is nothing to prepare, so the user is warned and no dialog
    // opens.
    if (!work.hasSelection()) {
        work.warn(QStringLiteral("Önce vesikalık hazırlayacağınız fotoğrafı ekleyip seçin."));
        return;
    }
    const QStringList& sizeTitles = Work::portraitSizeTitles();
    QComboBox* size = popUp(QStringLiteral("size"), sizeTitles, sizeTitles.first());
    QComboBox* total =
        popUp(QStringLiteral("total"),
              {QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("12")},
              QStringLiteral("6"));
    const QList<QWidget*> items = {textLabel(QStringLiteral("Fotoğraf ölçüsü"), 12), size,
                                   textLabel(QStringLiteral("Toplam adet"), 12), total};
    // The accessory owns both pop-ups once the stack adopts them, so they live until this function
    // returns; fillWidth looks up an item's parent stack and so works only after this line.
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
    // The answer is the index of the pressed button: 0 is the first, the prepare button, and
    // anything else, Cancel included, leaves the work unchanged.
    if (dialogs::ask(alert) != 0)
        return;

    bool readable = false;
    // The pop-up offers only numbers, and its default of 6 is also the fallback if the text cannot
    // be read.
    qint64 prints = total->currentText().toLongLong(&readable);
    if (!readable)
        prints = 6;
    // The size is passed as its index in the order Work::portraitSizeTitles gave the titles.
    work.preparePortraits(size->currentIndex(), prints);
}
