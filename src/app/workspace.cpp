// The list of open works: creating and naming them, the active one, bringing one forward and
// keeping every window's work picker current.
#include "app/workspace.h"

#include "core/jsonread.h"
#include "editor/controller.h"
#include "platform/capturedesktop.h"
#include "window/screenfit.h"

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace {

bool edited(const Controller& work) {
    return work.window->isWindowModified();
}

QList<Controller*> worksWithWindows(const QList<Controller*>& documents) {
    QList<Controller*> works;
    for (Controller* work : documents) {
        if (work->window)
            works.append(work);
    }
    return works;
}

QString pickerSignatureOf(const QList<Controller*>& works) {
    QStringList parts;
    for (const Controller* work : works)
        parts.append(jsonread::uuidText(work->sessionID) + work->documentName +
                     (edited(*work) ? QStringLiteral("*") : QString()));
    return parts.join(u'|');
}

// The window that is in front for the user: the active window, or the window that owns the
// dialog which is active.
QWidget* mainWindow() {
    QWidget* window = QApplication::activeWindow();
    while (window && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// The newest window on screen, which the next new window steps away from.
QWidget* newestWindow(const QList<Controller*>& documents) {
    for (qsizetype i = documents.size() - 1; i >= 0; --i) {
        if (documents[i]->window && documents[i]->window->isVisible())
            return documents[i]->window.get();
    }
    return nullptr;
}

// A new window opens below and right of the newest one by at least its title bar, so neither
// hides the other; the first one stays centred.
void cascadeWindow(QWidget& window, const QWidget* previous) {
    if (!previous || !previous->screen())
        return;
    const QRect frame = previous->frameGeometry();
    const QRect client = previous->geometry();
    const int titleBar = client.y() - frame.y();
    const QSize decorations = (frame.size() - client.size()).expandedTo(QSize(0, 0));
    window.move(cascadeFrame(frame, window.size() + decorations, std::max(titleBar, 22),
                             previous->screen()->availableGeometry()));
}

} // namespace

Workspace::Workspace(QObject* parent) : QObject(parent) {}

Workspace::~Workspace() {
    releaseLock();
}

Controller* Workspace::active() const {
    QWidget* main = mainWindow();
    // A work without a window yet matches when no window is in front.
    for (Controller* work : documents) {
        if (work->window.get() == main)
            return work;
    }
    return documents.isEmpty() ? nullptr : documents.last();
}

Controller* Workspace::newDocument(const std::optional<QUuid>& session, const QString& folderName) {
    ++serial;
    auto* work = new Controller(this);
    work->workspace = this;
    connect(work, &Controller::windowBuilt, this, &Workspace::installMenu);
    connect(work, &Controller::windowBuilt, work,
            [work, previous = QPointer<QWidget>(newestWindow(documents))] {
                cascadeWindow(*work->window, previous);
            });
    connect(work, &Controller::documentStateChanged, this, &Workspace::refreshPickers);
    connect(work, &Controller::terminateRequested, this, &Workspace::terminate, Qt::QueuedConnection);
    // Queued on the work itself, so a work already gone delivers nothing.
    connect(work, &Controller::closingFinished, work, [this, work] { documentClosed(work); },
            Qt::QueuedConnection);
    work->processTestArguments = testing && documents.isEmpty();
    if (session)
        work->sessionID = *session;
    work->sessionFolderName = folderName;
    work->documentName = QStringLiteral("Adsız çalışma ") + QString::number(serial);
    documents.append(work);
    work->applicationDidFinishLaunching();
    refreshPickers();
    return work;
}

void Workspace::activate(const QUuid& session) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // A running dialog keeps the focus.
        modal->raise();
        modal->activateWindow();
        return;
    }
    for (Controller* work : std::as_const(documents)) {
        if (work->sessionID == session) {
            if (work->window) {
                // A minimised window comes back first; a maximised one stays maximised.
                if (work->window->isMinimized())
                    work->window->setWindowState(work->window->windowState() & ~Qt::WindowMinimized);
                work->window->raise();
                work->window->activateWindow();
            }
            return;
        }
    }
}

void Workspace::refreshPickers() {
    const QList<Controller*> works = worksWithWindows(documents);
    const QString signature = pickerSignatureOf(works);
    if (signature == pickerSignature)
        return;
    pickerSignature = signature;
    for (qsizetype own = 0; own < works.size(); ++own) {
        QComboBox* picker = works[own]->workPicker;
        picker->clear();
        for (const Controller* work : works) {
            const QString mark = edited(*work) ? QStringLiteral(" •") : QString();
            picker->addItem(work->documentName + mark, QVariant::fromValue(work->sessionID));
        }
        picker->setCurrentIndex(int(own));
    }
}

void Workspace::documentClosed(Controller* work) {
    if (documents.removeAll(work) > 0)
        work->deleteLater(); // the caller may still be inside one of the work's own calls
    refreshPickers();
}
