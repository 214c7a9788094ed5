#pragma once

#include "workfixture.h"

#include "core/framegeometry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <functional>
#include <optional>

inline QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline const QString sentStatus = QStringLiteral(
    "İş yazdırma sistemine gönderildi. PDF, yazdırma penceresindeki “Print to File (PDF)” seçeneğiyle "
    "kaydedilebilir.");

// Page sizes in points, one per page, as poppler reads the file.
inline QList<QSizeF> pdfPages(const QString& file) {
    const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                         QStringLiteral("-l"), QStringLiteral("1000"), file});
    static const QRegularExpression line(QStringLiteral("Page +\\d+ size: +([\\d.]+) x ([\\d.]+) pts"));
    QList<QSizeF> pages;
    for (auto match = line.globalMatch(info); match.hasNext();) {
        const auto found = match.next();
        pages.append(QSizeF(found.captured(1).toDouble(), found.captured(2).toDouble()));
    }
    return pages;
}

// Page sizes alike to within half a millimetre: writers round papers to whole points, or near.
inline bool samePoints(QSizeF a, QSizeF b) {
    return std::abs(a.width() - b.width()) < 1.5 && std::abs(a.height() - b.height()) < 1.5;
}

// The first page of a PDF as poppler renders it, `dpi` pixels to the inch.
inline QImage renderedPage(const QString& pdf, int dpi = 36) {
    const QString stem = pdf + QStringLiteral("-page");
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, stem});
    return QImage(stem + QStringLiteral(".png"));
}

inline bool nearColour(QRgb pixel, QColor colour) {
    return std::abs(qRed(pixel) - colour.red()) < 40 && std::abs(qGreen(pixel) - colour.green()) < 40 &&
           std::abs(qBlue(pixel) - colour.blue()) < 40;
}

// A photo file of one colour.
inline Photo plainPhoto(const QString& folder, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString file =
        folder +
        QStringLiteral("/%1-%2x%3.png").arg(colour.name().mid(1)).arg(size.width()).arg(size.height());
    image.save(file, "PNG");
    return Photo::read(file, QStringLiteral("foto.png"));
}

// The sheet's two edges on one page: a red square against the left edge and a blue one against
// the right edge, halfway down; or the notebook covers template with a red and a blue cover.
inline const QColor leftColour = QColor(220, 30, 30);
inline const QColor rightColour = QColor(30, 30, 220);
inline void putEdgePhotos(Work& work, const QString& folder, const QString& paper, bool landscape,
                          bool covers) {
    if (covers) {
        work.photos = {plainPhoto(folder, QSize(888, 1260), leftColour),
                       plainPhoto(folder, QSize(888, 1260), rightColour)};
        work.refresh();
        work.readyTemplate(8);
        return;
    }
    work.settings.paper = paper;
    work.settings.horizontal = landscape;
    work.settings.count = 2;
    const QSizeF sheet = work.paperSize();
    Photo left = plainPhoto(folder, QSize(240, 240), leftColour);
    Photo right = plainPhoto(folder, QSize(240, 240), rightColour);
    left.frame = QRectF(0, sheet.height() / 2 - 15, 30, 30);
    right.frame = QRectF(sheet.width() - 30, sheet.height() / 2 - 15, 30, 30);
    work.photos = {left, right};
    work.refresh();
}

// Whether the page shows the sheet's left edge red and its right edge blue, a fiftieth of the
// width inside, halfway down; with `turned` the sheet lies turned clockwise on the page.
inline bool showsBothEdges(const QImage& page, bool turned, QString& seen) {
    const auto colourAt = [&](double across, double down) {
        const QPointF at = turned ? QPointF(1 - down, across) : QPointF(across, down);
        return page.pixel(std::min(int(at.x() * page.width()), page.width() - 1),
                          std::min(int(at.y() * page.height()), page.height() - 1));
    };
    const QRgb left = colourAt(0.02, 0.5);
    const QRgb right = colourAt(0.98, 0.5);
    seen = QColor(left).name() + QLatin1Char(' ') + QColor(right).name();
    return nearColour(left, leftColour) && nearColour(right, rightColour);
}

// Answers the next print dialog, Qt's own, as a person would: chooses the printer listed as
// `printer` ("Print to File (PDF)" writing `file`), opens its properties unless told not to,
// notes the paper and orientation they show, chooses `paper` and `orientation` there when given,
// closes them with OK or Cancel, and prints.
struct PrintDialogVisit {
    QString printer;
    QString file;
    std::optional<QPageSize::PageSizeId> paper;
    std::optional<QPageLayout::Orientation> orientation;
    enum class Properties { Confirmed, Cancelled, Unopened } properties = Properties::Confirmed;

    bool printed = false;
    QStringList printers;
    QPageSize::PageSizeId paperShown = QPageSize::Custom;
    int orientationShown = -1; // a QPageLayout::Orientation when one is ticked

    QObject watch; // the answers are waited for while the visit lasts
};

// Calls `act` with the modal dialog of class `className` once it is up, looking every 10 ms
// for at most five seconds while `context` lives.
inline void whenModal(QObject* context, const char* className, std::function<void(QDialog*)> act,
                      int tries = 500) {
    QTimer::singleShot(10, context, [context, className, act = std::move(act), tries]() mutable {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->inherits(className))
            act(dialog);
        else if (tries > 0)
            whenModal(context, className, std::move(act), tries - 1);
    });
}

inline void press(QDialog* dialog, QDialogButtonBox::StandardButton button = QDialogButtonBox::Ok) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    buttons->button(button)->click();
}

inline void answerPrintDialog(PrintDialogVisit& visit) {
    whenModal(&visit.watch, "QPrintDialog", [&visit](QDialog* dialog) {
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        for (int i = 0; i < printers->count(); ++i)
            visit.printers.append(printers->itemText(i));
        const int chosen = printers->findText(visit.printer);
        if (chosen < 0)
            return dialog->reject();
        printers->setCurrentIndex(chosen);
        if (!visit.file.isEmpty())
            dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(visit.file);
        whenModal(&visit.watch, "QPrintPropertiesDialog", [&visit](QDialog* properties) {
            auto* sizes = properties->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
            auto* portrait = properties->findChild<QRadioButton*>(QStringLiteral("portrait"));
            auto* landscape = properties->findChild<QRadioButton*>(QStringLiteral("landscape"));
            if (sizes->currentIndex() >= 0)
                visit.paperShown = sizes->currentData().value<QPageSize>().id();
            if (portrait->isChecked() != landscape->isChecked())
                visit.orientationShown =
                    landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
            // A queue names its papers itself ("US Letter"), so they are found by their kind.
            for (int i = 0; visit.paper && i < sizes->count(); ++i) {
                if (sizes->itemData(i).value<QPageSize>().id() == *visit.paper) {
                    sizes->setCurrentIndex(i);
                    break;
                }
            }
            if (visit.orientation)
                (*visit.orientation == QPageLayout::Landscape ? landscape : portrait)->click();
            press(properties, visit.properties == PrintDialogVisit::Properties::Cancelled
                                  ? QDialogButtonBox::Cancel
                                  : QDialogButtonBox::Ok);
        });
        if (visit.properties != PrintDialogVisit::Properties::Unopened)
            dialog->findChild<QPushButton*>(QStringLiteral("properties"))->click();
        visit.printed = true;
        press(dialog);
    });
}
