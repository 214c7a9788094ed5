// The layout check: the window must stay usable from its smallest size to its largest.
#include "checks/checks.h"

#include "core/error.h"
#include "editor/work.h"
#include "window/documentwindow.h"
#include "window/screenfit.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>

namespace {

// Window frame sizes, smallest first.
const QList<QSize> auditSizes = {{1100, 600}, {1280, 720}, {1320, 800}};

constexpr qreal minimumPrintWidth = 150;
constexpr qreal minimumButtonHeight = 30;

// "(1100.0, 600.0)": the tested size as the messages name it.
QString sizeText(const QSize& size) {
    return QStringLiteral("(") + QString::number(size.width()) + QStringLiteral(".0, ") +
           QString::number(size.height()) + QStringLiteral(".0)");
}

// Depth first, parent before children. A view carrying the name that is not a button ends
// its own branch without a result; the siblings after it are still searched.
QAbstractButton* findRemove(QWidget* view) {
    if (view->objectName() == QLatin1String("library-remove"))
        return qobject_cast<QAbstractButton*>(view);
    for (QObject* child : view->children()) {
        auto* subview = qobject_cast<QWidget*>(child);
        if (!subview)
            continue;
        if (QAbstractButton* found = findRemove(subview))
            return found;
    }
    return nullptr;
}

// A view's bounds in the content view's coordinates (Qt's: origin top-left); an empty rectangle
// when either is missing, so a missing control fails its tests instead of crashing.
QRectF rectIn(const QWidget* view, const QWidget* content) {
    if (!view || !content)
        return {};
    return {QPointF(content->mapFromGlobal(view->mapToGlobal(QPoint(0, 0)))), QSizeF(view->size())};
}

QRectF boundsOf(const QWidget* view) {
    return view ? QRectF(view->rect()) : QRectF();
}

QSize decorations(const QMainWindow& window) {
    return window.frameGeometry().size() - window.geometry().size();
}

// The frame takes the size and keeps its origin. Qt sizes the client area, so the decorations'
// share comes off first; some platforms learn the decorations only from a resize, hence once more.
void setFrameSize(QMainWindow& window, const QSize& size) {
    window.resize(size - decorations(window));
    if (window.frameGeometry().size() != size)
        window.resize(size - decorations(window));
    window.update();
}

// Handles every pending layout request now, so the geometry read next is the laid-out one.
void layOutNow(QWidget* content) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (content && content->layout())
        content->layout()->activate();
}

QRectF visibleArea(const QMainWindow& window) {
    const QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

bool printUsable(const QRectF& print, const QRectF& content, const QRectF& visible, const QRectF& frame) {
    return content.contains(print) && print.width() >= minimumPrintWidth &&
           print.height() >= minimumButtonHeight && print.center().y() < content.center().y() &&
           visible.contains(frame);
}

bool removeUnclipped(const QAbstractButton& remove, const QRectF& inContent, const QRectF& content) {
    // A size hint of -1 means the button asks for no width of its own.
    return content.contains(inContent) && remove.width() >= remove.sizeHint().width() &&
           remove.height() >= minimumButtonHeight;
}

// Pretty-printed, written in place (not atomically); throws the file's error.
void writeReport(const QString& file, const QJsonArray& report) {
    QFile out(file);
    const QByteArray bytes = QJsonDocument(report).toJson(QJsonDocument::Indented);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush())
        throw fileError(out);
}

} // namespace

void auditLayout(Work& work, const MeasuredWindow& measured, const QString& file) {
    QMainWindow* window = measured.window;
    const QScrollArea* inspectorPane = measured.inspectorPane;
    QJsonArray report;
    for (const QSize& size : auditSizes) {
        QWidget* content = window ? window->centralWidget() : nullptr;
        if (window) {
            setFrameSize(*window, size);
            fitVisibleScreen(*window);
        }
        layOutNow(content);

        const QRectF frame = window ? QRectF(window->frameGeometry()) : QRectF();
        const QRectF print = rectIn(measured.printAction, content);
        const QRectF contentRect = boundsOf(content);
        const QRectF visible = window ? visibleArea(*window) : QRectF();
        if (!printUsable(print, contentRect, visible, frame))
            throw issue(QStringLiteral("Yazdırma düğmesi görünür alanın dışında: ") + sizeText(size));

        QAbstractButton* remove = content ? findRemove(content) : nullptr;
        if (!remove)
            throw issue(QStringLiteral("Kaldır düğmesi bulunamadı."));
        if (!removeUnclipped(*remove, rectIn(remove, content), contentRect))
            throw issue(QStringLiteral("Kaldır düğmesi kesiliyor: ") + sizeText(size));

        // The report keeps the bottom-left origin of the window's content for printY.
        const QWidget* inspectorContent = inspectorPane ? inspectorPane->widget() : nullptr;
        report.append(QJsonObject{
            {QStringLiteral("width"), frame.width()},
            {QStringLiteral("height"), frame.height()},
            {QStringLiteral("printVisible"), true},
            {QStringLiteral("printX"), print.x()},
            {QStringLiteral("printY"), contentRect.height() - print.bottom()},
            {QStringLiteral("inspectorContentHeight"), inspectorContent ? inspectorContent->height() : 0},
            {QStringLiteral("inspectorViewportHeight"),
             inspectorPane ? inspectorPane->viewport()->height() : 0},
        });
    }

    writeReport(file, report);
    work.setStatus(QStringLiteral("Küçük ve büyük pencere kontrolleri geçti."));
}

void auditLayout(DocumentWindow& window, const QString& file) {
    const DocumentControls& controls = window.controls();
    auditLayout(window.work(), {&window, controls.printAction, controls.inspectorPane}, file);
}
