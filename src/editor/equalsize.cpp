// The equal-size panel: one common box size for every photo.
#include "editor/controller.h"

#include "editor/fitcomparison.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

void Controller::syncEqualControls() {
    const bool on = sameSize->isChecked();
    commonWidth->setEnabled(on && !busy);
    commonHeight->setEnabled(on && !busy);
    equalPreset->setEnabled(on && !busy);
    commonFit->setEnabled(!busy);
    fitPreview->setHidden(!on);
    fitPreview->update();
    if (on)
        equalHint->setText(QStringLiteral("Her kutu ") + commonWidth->text() + QStringLiteral(" × ") +
                           commonHeight->text() + QStringLiteral(" cm. Sayfada ") +
                           QString::number(perPage()) +
                           QStringLiteral(" adet; fazlası sonraki sayfaya geçer."));
    else
        equalHint->setText(QStringLiteral("Eşit kutular için açın. Görseller esnetilmez."));
}
