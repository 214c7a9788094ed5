#include "platform/printdialog.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <utility>

namespace dialogs {
namespace {

PrintHandler& installed() {
    static PrintHandler handler;
    return handler;
}

bool printDialog(QPrinter& printer, int pageCount) {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowModality(Qt::ApplicationModal);
    // Saving as PDF is the dialog's own "Print to File (PDF)".
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(1, pageCount);
    return dialog.exec() == QDialog::Accepted;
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
