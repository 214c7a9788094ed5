#include "platform/printdialog.h"

#include "platform/fileicons.h"

#include <QApplication>
#include <QComboBox>
#include <QFileSystemModel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <algorithm>
#include <utility>

namespace dialogs {
namespace {

PrintHandler& installed() {
    static PrintHandler handler;
    return handler;
}

// Qt's dialog sets up the paper of a print queue from the queue's default paper, not from the
// printer's: when its properties are opened, when they are cancelled, or else when it is
// accepted. The printer's paper is put back: in the properties each time they are shown until
// the user confirms them, and after the dialog when they never were confirmed. A paper the user
// confirms there stays; a paper the queue does not have is not forced.
class PaperKeeper : public QObject {
public:
    PaperKeeper(QPrintDialog& dialog, const QPageLayout& preset) : m_dialog(dialog), m_preset(preset) {
        qApp->installEventFilter(this);
    }
    ~PaperKeeper() override { qApp->removeEventFilter(this); }

    // After an accepted dialog: the preset paper on a queue whose properties were not confirmed.
    void restoreUnconfirmed(QPrinter& printer) const {
        if (printer.outputFormat() != QPrinter::NativeFormat || confirmedProperties())
            return;
        const QList<QPageSize> papers = QPrinterInfo(printer).supportedPageSizes();
        const bool offered = std::any_of(papers.begin(), papers.end(), [this](const QPageSize& paper) {
            return paper.isEquivalentTo(m_preset.pageSize());
        });
        if (offered)
            printer.setPageLayout(m_preset);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto* properties = qobject_cast<QDialog*>(watched);
        if (!properties || properties->parent() != &m_dialog || !paperList(*properties) ||
            properties->property(confirmedMark).toBool())
            return false;
        if (event->type() == QEvent::Show)
            showPreset(*properties);
        else if (event->type() == QEvent::Hide && properties->result() == QDialog::Accepted)
            properties->setProperty(confirmedMark, true);
        return false;
    }

private:
    static constexpr const char* confirmedMark = "vellumoPaperConfirmed";

    static QComboBox* paperList(const QDialog& properties) {
        return properties.findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
    }

    // Qt's dialog keeps the properties of the chosen queue only; they go with another choice.
    bool confirmedProperties() const {
        const QList<QDialog*> dialogs =
            m_dialog.findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly);
        return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* properties) {
            return properties->property(confirmedMark).toBool();
        });
    }

    void showPreset(QDialog& properties) const {
        QComboBox* papers = paperList(properties);
        for (int i = 0; i < papers->count(); ++i) {
            if (papers->itemData(i).value<QPageSize>().isEquivalentTo(m_preset.pageSize())) {
                papers->setCurrentIndex(i);
                break;
            }
        }
        const bool landscape = m_preset.orientation() == QPageLayout::Landscape;
        auto* orientation = properties.findChild<QRadioButton*>(landscape ? QStringLiteral("landscape")
                                                                          : QStringLiteral("portrait"));
        if (orientation && !orientation->isChecked())
            orientation->click();
    }

    QPrintDialog& m_dialog;
    QPageLayout m_preset;
};

bool printDialog(QPrinter& printer, int pageCount) {
    NamedFileIcons icons; // outlives the dialog's models
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    // The output path's completer lists the home folder, and every folder typed, in a file model.
    for (QFileSystemModel* files : dialog.findChildren<QFileSystemModel*>())
        files->setIconProvider(&icons);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Saving as PDF is the dialog's own "Print to File (PDF)".
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(1, pageCount);
    const PaperKeeper paper(dialog, printer.pageLayout());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    paper.restoreUnconfirmed(printer);
    return true;
}

} // namespace

bool print(QPrinter& printer, int pageCount) {
    printer.setFromTo(0, 0); // every page unless the user picks a range
    return installed() ? installed()(printer) : printDialog(printer, pageCount);
}

PrintHandler setPrintHandler(PrintHandler handler) {
    return std::exchange(installed(), std::move(handler));
}

} // namespace dialogs
