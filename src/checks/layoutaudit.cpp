// The layout check: the window must stay usable from its smallest size to its largest.
#include "checks/checks.h"

#include "core/error.h"
#include "editor/work.h"
#include "window/documentwindow.h"
#include "window/screenfit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>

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

// What a failure message calls a control: its title, else its accessible name, else its class.
QString nameOf(const QWidget* control) {
    QString name;
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        name = button->text();
    else if (const auto* label = qobject_cast<const QLabel*>(control))
        name = label->text();
    if (name.isEmpty())
        name = control->accessibleName();
    if (name.isEmpty())
        name = QString::fromLatin1(control->metaObject()->className());
    return QStringLiteral("“") + name + QStringLiteral("”");
}

bool shownIn(const QWidget* control, const QWidget* content) {
    return control->isVisibleTo(content);
}

// Each parent up to the content holds the control whole; a scrolling pane's document counts as
// seen, since the pane scrolls to any part of it.
bool heldWhole(const QWidget* control, const QWidget* content) {
    for (const QWidget* view = control; view && view != content; view = view->parentWidget()) {
        const QWidget* parent = view->parentWidget();
        if (!parent || qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()))
            return true;
        if (!parent->rect().contains(view->geometry()))
            return false;
    }
    return true;
}

// A remove button in a library that scrolls counts as inside: the library scrolls to it.
bool removeUnclipped(const QAbstractButton& remove, const QRectF& inContent, const QWidget* content) {
    // A size hint of -1 means the button asks for no width of its own.
    return (boundsOf(content).contains(inContent) || heldWhole(&remove, content)) &&
           remove.width() >= remove.sizeHint().width() && remove.height() >= minimumButtonHeight;
}

// A button squeezed below what a finger or pointer can hit (or below its own wish, when smaller).
bool buttonUsable(const QAbstractButton& button, const QWidget* content) {
    const QSize wish = button.sizeHint();
    return button.width() >= std::min<int>(wish.width(), minimumButtonHeight) &&
           button.height() >= std::min<int>(wish.height(), minimumButtonHeight) &&
           heldWhole(&button, content);
}

// A label shows all of its text: on one line at its own width, or wrapped in the lines it needs
// (up to a height it is deliberately held to).
bool labelWhole(const QLabel& label, const QWidget* content) {
    const bool fits =
        label.wordWrap()
            ? label.height() >= std::min(label.heightForWidth(label.width()), label.maximumHeight())
            : label.width() >= label.sizeHint().width() && label.height() >= label.sizeHint().height();
    return fits && heldWhole(&label, content);
}

// Items laid out side by side or one under another never run into each other, as they do when a
// layout has less room than its items' minimum.
const QWidget* overlapping(const QWidget* content) {
    for (const QLayout* layout : content->findChildren<QLayout*>()) {
        QList<std::pair<QRect, const QWidget*>> placed;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            const QWidget* widget = item->widget();
            if (widget ? !shownIn(widget, content) : (item->isEmpty() || !item->layout()))
                continue;
            placed.append(
                {widget ? widget->geometry() : item->geometry(), widget ? widget : layout->parentWidget()});
        }
        for (qsizetype a = 0; a < placed.size(); ++a) {
            for (qsizetype b = a + 1; b < placed.size(); ++b) {
                if (placed[a].first.intersects(placed[b].first))
                    return placed[a].second;
            }
        }
    }
    return nullptr;
}

// A list begins inside the view that shows it, with a whole row (or, empty, some of itself) in sight.
bool listInSight(const QAbstractItemView& list, const QWidget* content) {
    const QWidget* frame = content;
    for (const QWidget* view = list.parentWidget(); view && view != content; view = view->parentWidget()) {
        if (const auto* pane = qobject_cast<const QAbstractScrollArea*>(view)) {
            frame = pane->viewport();
            break;
        }
    }
    const int top =
        list.mapTo(frame->window(), QPoint(0, 0)).y() - frame->mapTo(frame->window(), QPoint(0, 0)).y();
    const int seen = std::min(top + list.height(), frame->height()) - std::max(top, 0);
    const bool rows = list.model() && list.model()->rowCount(list.rootIndex()) > 0;
    const int row = rows ? list.sizeHintForRow(0) : 1;
    return seen >= std::min(list.height(), row);
}

// Throws when a control of the content is hidden or cut for want of room.
void verifyNothingCut(const QWidget* content, const QSize& size) {
    for (const QAbstractButton* button : content->findChildren<QAbstractButton*>()) {
        if (shownIn(button, content) && !buttonUsable(*button, content))
            throw issue(QStringLiteral("Yer yetmediği için bir düğme kesiliyor: ") + nameOf(button) +
                        QStringLiteral(" ") + sizeText(size));
    }
    for (const QLabel* label : content->findChildren<QLabel*>()) {
        if (shownIn(label, content) && !label->text().isEmpty() && !labelWhole(*label, content))
            throw issue(QStringLiteral("Yer yetmediği için bir yazı kesiliyor: ") + nameOf(label) +
                        QStringLiteral(" ") + sizeText(size));
    }
    if (const QWidget* covered = overlapping(content))
        throw issue(QStringLiteral("Yer yetmediği için denetimler üst üste biniyor: ") + nameOf(covered) +
                    QStringLiteral(" ") + sizeText(size));
    for (const QAbstractItemView* list : content->findChildren<QAbstractItemView*>()) {
        if (shownIn(list, content) && !listInSight(*list, content))
            throw issue(QStringLiteral("Liste kartının altında başlıyor: ") + sizeText(size));
    }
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
        if (!removeUnclipped(*remove, rectIn(remove, content), content))
            throw issue(QStringLiteral("Kaldır düğmesi kesiliyor: ") + sizeText(size));
        verifyNothingCut(content, size);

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
