// The header, the work bar and the status line of a work's window.
#include "editor/printing.h"
#include "editor/work.h"
#include "look/buttons.h"
#include "look/controls.h"
#include "look/stacks.h"
#include "look/theme.h"
#include "store/workfiles.h"
#include "window/documentwindow.h"
#include "window/windowparts.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>

namespace {

QWidget* titleBlock() {
    QWidget* block = stack({textLabel(productName, 26, QFont::Bold, Theme::ink),
                                 textLabel(QStringLiteral("Fotoğrafların hazır. Sırada güzel bir çıktı var."),
                                           12, QFont::Normal, Theme::muted)},
                                true);
    block->layout()->setSpacing(3);
    return block;
}

QWidget* printButton(WindowParts& parts) {
    ActionButton* print = parts.button(
        QStringLiteral("Yazdır / PDF  →"), [&window = parts.window] { printPhotos(window.work(), &window); }, true);
    print->setPrimary(true);
    print->setFixedWidth(160);
    parts.controls.printAction = print;
    return print;
}

} // namespace

QWidget* headerRow(WindowParts& parts) {
    auto* brand = new BrandMark;
    brand->setFixedSize(46, 46);
    Work& work = parts.work;
    DocumentWindow& window = parts.window;
    return stack({brand, titleBlock(), spacer(),
                  parts.button(
                      QStringLiteral("Geri al"), [&work] { work.undoEdit(); }, true),
                  parts.button(
                      QStringLiteral("Yinele"), [&work] { work.redoEdit(); }, true),
                  parts.button(
                      QStringLiteral("Chrome bağlantısı"), [&window] { emit window.chromeSetupRequested(); },
                      false),
                  printButton(parts)});
}

QWidget* workBar(WindowParts& parts) {
    QComboBox* picker = parts.controls.workPicker;
    DocumentWindow& window = parts.window;
    picker->setFixedWidth(240);
    // The picker's items carry the session of the work they name.
    QObject::connect(picker, &QComboBox::activated, &window, [&window, picker] {
        if (picker->currentIndex() < 0)
            return;
        const QVariant item = picker->currentData();
        // The picker goes on naming its own work; the chosen one comes forward in its own window.
        if (const int own = picker->findData(QVariant::fromValue(window.work().sessionID)); own >= 0)
            picker->setCurrentIndex(own);
        if (item.metaType() == QMetaType::fromType<QUuid>())
            emit window.workPicked(item.value<QUuid>());
    });
    return stack({textLabel(QStringLiteral("Çalışma"), 12, QFont::DemiBold, Theme::ink), picker,
                  parts.button(
                      QStringLiteral("Yeni"), [&window] { emit window.newWorkRequested(); }, true),
                  parts.button(
                      QStringLiteral("Kayıtlı işler"), [&window] { emit window.savedWorksRequested(); }, true),
                  parts.button(
                      QStringLiteral("Kaydet"), [&window] { window.files().saveDocument(); }, true),
                  parts.button(
                      QStringLiteral("Taslağı sil…"), [&window] { window.files().deleteCurrentDraft(&window); }, true),
                  parts.controls.saveStatus, spacer()});
}

QWidget* statusRow(WindowParts& parts) {
    QLabel* status = parts.controls.status;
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
    QWidget* row = stack({status});
    static_cast<QBoxLayout*>(row->layout())->setAlignment(status, Qt::Alignment());
    return row;
}
