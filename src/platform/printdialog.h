#pragma once

#include <functional>

class QPrinter;

namespace dialogs {

// Shows the print dialog for `printer` with its paper, orientation and page range choices,
// pages 1 to `pageCount`. True when the user chose to print; the choices are in `printer`.
bool print(QPrinter& printer, int pageCount);

using PrintHandler = std::function<bool(QPrinter& printer)>;
// Replaces the dialog behind print(); an empty handler restores it. Returns the one before.
PrintHandler setPrintHandler(PrintHandler handler);

} // namespace dialogs
