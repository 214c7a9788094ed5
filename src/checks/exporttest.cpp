// The export test: the test work rendered into PDF files through the same print path as the
// user's printing, without any dialog, plus the scripted manual frame and a summary line.
#include "checks/checks.h"

#include "core/error.h"
#include "core/framegeometry.h"
#include "editor/pagecanvas.h"
#include "editor/printing.h"
#include "editor/work.h"
#include "look/theme.h"
#include "store/fileops.h"
#include "window/documentwindow.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QUndoStack>

namespace {

constexpr int layoutCounts[] = {1, 3, 4, 5, 7, 8, 9, 10, 12};

QString inFolder(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

// The photos per page as the pop-up would leave them, without its action.
void choosePerPage(Work& work, int count) {
    work.settings.count = count;
    work.refresh();
}

// Back to the layout's own placement, set directly.
void resetFirstPhoto(Work& work) {
    Photo& photo = work.photos.first();
    photo.frame.reset();
    photo.zoom = 1;
    photo.quarterTurns = 0;
    photo.layerOrder = 0;
}

void writePDF(Work& work, const QString& file, const QString& failure) {
    const auto printer = printInfo(work);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    const auto canvas = printView(work);
    work.renderError.reset();
    PrintRun run = PrintRun::Failed;
    try {
        run = runPrintOperation(*canvas, *printer);
    } catch (const Error&) {
        // The check's report names the step that failed, in its own words.
    }
    if (run != PrintRun::Completed)
        throw issue(failure);
    if (work.renderError)
        throw *work.renderError;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw fileError(file);
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw fileError(file);
}

QByteArray frameJson(const QRectF& frame) {
    const QJsonObject object{{QStringLiteral("x"), rect::minX(frame)},
                             {QStringLiteral("y"), rect::minY(frame)},
                             {QStringLiteral("width"), rect::width(frame)},
                             {QStringLiteral("height"), rect::height(frame)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void saveWorkPDF(Work& work, const QString& file) {
    writePDF(work, file, QStringLiteral("PDF üretilemedi."));
}

void exportZooms(Work& work, const QString& folder) {
    choosePerPage(work, 4);
    work.selectedPhoto = 0;
    work.setZoom(0.5);
    work.refresh();
    saveWorkPDF(work, inFolder(folder, QStringLiteral("zoom-50.pdf")));
    work.setZoom(1.8);
    work.refresh();
    saveWorkPDF(work, inFolder(folder, QStringLiteral("zoom-180.pdf")));
    work.photos.first().frame.reset();
    work.photos.first().zoom = 1;
}

void exportManualFrame(Work& work, const QString& folder) {
    work.selectedPhoto = 0;
    resetFirstPhoto(work);
    const QSizeF page = work.paperSize();
    const QRectF resized = resizedFrame(work.autoFrame(0), 3, QPointF(40, 0), page, true);
    const QRectF frame = movedFrame(resized, QPointF(20, 15), page);
    work.applyFrame(frame);
    saveWorkPDF(work, inFolder(folder, QStringLiteral("manual-resize-move.pdf")));
    writeFile(inFolder(folder, QStringLiteral("manual-frame.json")), frameJson(frame));
    work.rotatePhoto();
    saveWorkPDF(work, inFolder(folder, QStringLiteral("manual-rotate.pdf")));
    resetFirstPhoto(work);
    work.undoStack()->clear();
    work.refresh();
}

QByteArray summary(qint64 photoCount) {
    const QString line = productName + QStringLiteral(" açıldı; ") + QString::number(photoCount) +
                         QStringLiteral(" kaynak dosyadan 1/3/4/5/7/8/9/10/12 düzeninde ve %50/%180 fotoğraf "
                                        "boyutuyla PDF üretildi.\n");
    return line.toUtf8();
}

} // namespace

void saveTestPDF(DocumentWindow& window, const QString& file) {
    saveWorkPDF(window.work(), file);
}

void exportTest(DocumentWindow& window, const QString& folder) {
    Work& work = window.work();
    fileops::makeFolders(folder);
    // The layout PDFs are named after the grid's photos per page, which the pop-up decides
    // only in grid layout; these are set directly, as is every other change of the test.
    work.automaticLayout = false;
    work.settings.equalSize = false;
    for (int perPage : layoutCounts) {
        choosePerPage(work, perPage);
        writePDF(work, inFolder(folder, QStringLiteral("A4-%1lu.pdf").arg(perPage)),
                 QStringLiteral("PDF baskı denemesi başarısız."));
    }
    if (!work.photos.isEmpty())
        exportZooms(work, folder);
    choosePerPage(work, 4);
    if (!work.photos.isEmpty())
        exportManualFrame(work, folder);
    fileops::writeAtomically(inFolder(folder, QStringLiteral("result.txt")), summary(work.photos.size()));
}
