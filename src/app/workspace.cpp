// The list of open works: creating and naming them with their services and windows, the
// active one, bringing one forward and keeping every window's work picker current.
#include "app/workspace.h"

#include "app/chromesetup.h"
#include "checks/checks.h"
#include "core/error.h"
#include "core/jsonread.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "platform/capturedesktop.h"
#include "platform/dialogs.h"
#include "platform/memory.h"
#include "store/manifest.h"
#include "store/workfiles.h"
#include "window/checkmode.h"
#include "window/documentwindow.h"
#include "window/screenfit.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace {

QString pickerSignatureOf(const QList<std::pair<Work*, DocumentWindow*>>& shown) {
    QStringList parts;
    for (const auto& [work, window] : shown)
        parts.append(jsonread::uuidText(work->sessionID) + work->documentName +
                     (window->isWindowModified() ? QStringLiteral("*") : QString()));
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

// The workspaces alive, oldest first.
QList<Workspace*>& workspaces() {
    static QList<Workspace*> living;
    return living;
}

// An import that cannot go into its own work opens a new work in the newest workspace; with
// none left there is none to open.
void installNewWork() {
    if (workspaces().isEmpty()) {
        WorkImports::setNewWork({});
        return;
    }
    WorkImports::setNewWork([workspace = workspaces().last()](const std::optional<QUuid>& session) {
        return WorkImports::of(*workspace->newDocument(session));
    });
}

} // namespace

Workspace::Workspace(QObject* parent) : QObject(parent) {
    workspaces().append(this);
    installNewWork();
}

Workspace::~Workspace() {
    workspaces().removeOne(this);
    installNewWork();
    if (m_unattendedQuit)
        dialogs::setUnattended(false);
    // The windows go first: each shows a work that is still there.
    m_windows.clear();
    releaseLock();
}

QSet<QString> Workspace::heldSessionFolders() {
    QSet<QString> held;
    for (const Workspace* workspace : std::as_const(workspaces())) {
        for (const Work* work : workspace->documents)
            held.insert(work->sessionDirectory());
    }
    return held;
}

Work* Workspace::active() const {
    QWidget* main = mainWindow();
    // A work without a window yet matches when no window is in front.
    for (Work* work : documents) {
        if (windowOf(*work) == main)
            return work;
    }
    return documents.isEmpty() ? nullptr : documents.last();
}

void Workspace::leaveActive() {
    if (Work* work = active())
        work->takeTyping();
}

DocumentWindow* Workspace::windowOf(const Work& work) const {
    const auto found = m_windows.find(&work);
    return found == m_windows.end() ? nullptr : found->second.get();
}

QWidget* Workspace::newestWindow() const {
    for (qsizetype i = documents.size() - 1; i >= 0; --i) {
        if (DocumentWindow* window = windowOf(*documents[i]); window && window->isVisible())
            return window;
    }
    return nullptr;
}

Work* Workspace::newDocument(const std::optional<QUuid>& session, const QString& folderName) {
    ++m_serial;
    auto* work = new Work(this);
    new WorkImports(*work, *new WorkFiles(*work));
    // Queued on the work itself, so a work already gone delivers nothing.
    connect(
        work, &Work::closingFinished, work, [this, work] { documentClosed(work); }, Qt::QueuedConnection);
    if (testing && documents.isEmpty())
        checkWork = work;
    if (session)
        work->sessionID = *session;
    work->sessionFolderName = folderName;
    work->documentName = QStringLiteral("Adsız çalışma ") + QString::number(m_serial);
    documents.append(work);
    openWindow(*work);
    refreshPickers();
    return work;
}

void Workspace::openWindow(Work& work) {
    if (!QDir().mkpath(work.temporary())) {
        // Without a session folder the work cannot keep its images: leave the normal way,
        // which asks the open works first. Nothing is shown.
        QMetaObject::invokeMethod(this, &Workspace::terminate, Qt::QueuedConnection);
        return;
    }
    const QPointer<QWidget> previous = newestWindow();
    auto made = std::make_unique<DocumentWindow>(work, *WorkFiles::of(work), *WorkImports::of(work));
    DocumentWindow& window = *made;
    m_windows[&work] = std::move(made);
    // After the window's own update, so the pickers read its edited mark as it now stands.
    connect(&work, &Work::documentStateChanged, this, &Workspace::refreshPickers);
    connect(&window, &DocumentWindow::newWorkRequested, this, &Workspace::menuNew);
    connect(&window, &DocumentWindow::savedWorksRequested, this, &Workspace::chooseSavedWork);
    connect(&window, &DocumentWindow::workPicked, this, &Workspace::activate);
    connect(&window, &DocumentWindow::chromeSetupRequested, &work, [&work] { chromeSetup(work); });
    installMenu();
    cascadeWindow(window, previous);
    // The state the window opens with counts as saved; a fingerprint that fails counts as none.
    try {
        work.savedFingerprint = manifest(work).fingerprint();
    } catch (const Error&) {
        work.savedFingerprint.reset();
    }
    window.show();
    window.raise();
    window.activateWindow();
    if (checkWork == &work)
        runCheckArguments(work, QCoreApplication::arguments(),
                          {[&window](const QString& folder) { exportTest(window, folder); },
                           [&window](const QString& file) { auditLayout(window, file); }});
}

void Workspace::activate(const QUuid& session) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // A running dialog keeps the focus.
        modal->raise();
        modal->activateWindow();
        return;
    }
    leaveActive();
    for (Work* work : std::as_const(documents)) {
        if (work->sessionID == session) {
            if (DocumentWindow* window = windowOf(*work)) {
                // A minimised window comes back first; a maximised one stays maximised.
                if (window->isMinimized())
                    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                window->raise();
                window->activateWindow();
            }
            return;
        }
    }
}

void Workspace::refreshPickers() {
    QList<std::pair<Work*, DocumentWindow*>> shown;
    for (Work* work : std::as_const(documents)) {
        if (DocumentWindow* window = windowOf(*work))
            shown.append({work, window});
    }
    const QString signature = pickerSignatureOf(shown);
    if (signature == m_pickerSignature)
        return;
    m_pickerSignature = signature;
    for (qsizetype own = 0; own < shown.size(); ++own) {
        QComboBox* picker = shown[own].second->controls().workPicker;
        picker->clear();
        for (const auto& [work, window] : std::as_const(shown)) {
            const QString mark = window->isWindowModified() ? QStringLiteral(" •") : QString();
            picker->addItem(work->documentName + mark, QVariant::fromValue(work->sessionID));
        }
        picker->setCurrentIndex(int(own));
    }
}

void Workspace::documentClosed(Work* work) {
    const WorkFiles* files = WorkFiles::of(*work);
    const bool restoreFailed = files && files->recoveryUnavailable();
    if (documents.removeAll(work) > 0) {
        // The caller may still be inside one of the work's own calls; the window goes first.
        if (const auto found = m_windows.find(work); found != m_windows.end()) {
            found->second.release()->deleteLater();
            m_windows.erase(found);
        }
        work->deleteLater();
        returnFreedMemorySoon(); // once the work and its window are gone
    }
    refreshPickers();
    // A work that could not be restored closes by itself once its alert is answered; when it was
    // the last one, the empty work of a plain start takes its place.
    if (restoreFailed && documents.isEmpty() && !terminating)
        newDocument();
}
