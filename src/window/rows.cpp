// The header, the work bar and the status line of a work's window.
#include "editor/controller.h"
#include "look/buttons.h"
#include "look/controls.h"
#include "look/stacks.h"
#include "look/theme.h"
#include "window/windowparts.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>

namespace {

QWidget* titleBlock(Controller& work) {
    QWidget* block = work.stack({textLabel(productName, 26, QFont::Bold, Theme::ink),
                                 textLabel(QStringLiteral("Fotoğrafların hazır. Sırada güzel bir çıktı var."),
                                           12, QFont::Normal, Theme::muted)},
                                true);
    block->layout()->setSpacing(3);
    return block;
}

QWidget* printButton(Controller& work) {
    ActionButton* print = work.button(
        QStringLiteral("Yazdır / PDF  →"), [&work] { work.printPhotos(); }, true);
    print->setPrimary(true);
    print->setFixedWidth(160);
    work.printAction = print;
    return print;
}

} // namespace

QWidget* headerRow(Controller& work) {
    auto* brand = new BrandMark;
    brand->setFixedSize(46, 46);
    return work.stack({brand, titleBlock(work), spacer(),
                       work.button(
                           QStringLiteral("Geri al"), [&work] { work.undoEdit(); }, true),
                       work.button(
                           QStringLiteral("Yinele"), [&work] { work.redoEdit(); }, true),
                       work.button(
                           QStringLiteral("Chrome bağlantısı"), [&work] { work.chromeSetup(); }, false),
                       printButton(work)});
}

QWidget* workBar(Controller& work) {
    work.workPicker->setFixedWidth(240);
    QObject::connect(work.workPicker, &QComboBox::activated, &work, [&work] { work.switchDocument(); });
    return work.stack({textLabel(QStringLiteral("Çalışma"), 12, QFont::DemiBold, Theme::ink), work.workPicker,
                       work.button(
                           QStringLiteral("Yeni"), [&work] { work.newDocument(); }, true),
                       work.button(
                           QStringLiteral("Kayıtlı işler"), [&work] { work.openSavedWork(); }, true),
                       work.button(
                           QStringLiteral("Kaydet"), [&work] { work.saveDocument(); }, true),
                       work.button(
                           QStringLiteral("Taslağı sil…"), [&work] { work.deleteCurrentDraft(); }, true),
                       work.saveStatus, spacer()});
}

QWidget* statusRow(Controller& work) {
    QLabel* status = work.status;
    setLabelLook(status, 12, QFont::Normal, Theme::muted);
    status->setWordWrap(true);
    // At most two lines: a longer message is cut rather than pushing the cards up.
    status->setMaximumHeight(2 * status->fontMetrics().lineSpacing());
    // Its height follows the width it gets. A new policy drops the height-for-width that word
    // wrapping set, and the status line then kept the height of its text wrapped at a guessed
    // width: two lines for a long message that fits on one, taken from the cards below it.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    status->setSizePolicy(policy);
    QWidget* row = work.stack({status});
    static_cast<QBoxLayout*>(row->layout())->setAlignment(status, Qt::Alignment());
    return row;
}
