// The messaging-app capture: Control+Shift+Y, while the messaging app is frontmost, presses its
// own copy button through the accessibility interface and pastes what reaches the clipboard.
#include "app/workspace.h"

#include "editor/work.h"
#include "import/workimports.h"
#include "platform/capturedesktop.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace {

// Compared with the identifier of the frontmost application.
const QString messagingApp = QStringLiteral("net.whatsapp.WhatsApp");
// The accessibility identifier that the search below looks for.
const QString copyButtonId = QStringLiteral("Toolbar_CopyButton");
// The time limit for fetching the application's root element.
constexpr int accessibilityTimeoutMs = 500;
// They bound the search: at most 21 levels below the root and 2500 elements examined in all.
constexpr int maxDepth = 21;
constexpr int maxVisits = 2500;
// The wait for the keys to come up: 60 ticks of 50 ms, about three seconds.
constexpr int releaseIntervalMs = 50;
constexpr int releaseTicks = 60;
// The clipboard is polled every 200 ms and given up on at tick 15, about three seconds.
constexpr int pollIntervalMs = 200;
constexpr int pollTicks = 14; // the poll gives up at the tick after this one

bool isMessagingApp(const std::optional<RunningApplication>& app) {
    // An empty optional, with no application in front, never matches.
    return app && app->identifier == messagingApp;
}

// Depth first from `element` at `depth`; `visits` is shared by the whole search.
std::unique_ptr<AccessibleElement> findCopyButton(std::unique_ptr<AccessibleElement> element, int depth,
                                                  int& visits) {
    // Both limits are checked before the element is counted, so a refused element uses no visit.
    if (depth > maxDepth || visits >= maxVisits)
        return nullptr;
    // visits is a reference, so siblings and deeper levels draw on one budget.
    ++visits;
    // The element is returned itself, and the caller owns it.
    if (element->identifier() == copyButtonId)
        return element;
    // An empty count yields no children, and the element is a leaf for the search.
    const std::optional<int> count = element->childCount();
    // Children past either limit would yield nothing; they are not even fetched.
    for (int i = 0; count && i < *count && depth < maxDepth && visits < maxVisits; ++i) {
        // A child that cannot be fetched is skipped, and the next sibling is tried.
        if (std::unique_ptr<AccessibleElement> child = element->child(i)) {
            if (std::unique_ptr<AccessibleElement> found =
                    findCopyButton(std::move(child), depth + 1, visits))
                return found;
        }
    }
    return nullptr;
}

// A repeating timer owned by the workspace, so a tick never outlives it. A tick that comes due
// while a dialog runs waits for the next one.
QTimer* startTicks(Workspace* workspace, int intervalMs, std::function<void(QTimer*)> tick) {
    // The workspace is the timer's parent, so the timer is deleted along with it.
    auto* timer = new QTimer(workspace);
    timer->setInterval(intervalMs);
    // The tick gets its own timer, so it can stop it from inside the callback.
    QObject::connect(timer, &QTimer::timeout, workspace, [timer, tick = std::move(tick)] {
        if (!QApplication::activeModalWidget())
            tick(timer);
    });
    timer->start();
    return timer;
}

void stopTicks(QTimer* timer) {
    timer->stop();
    // deleteLater and not delete, because this is called from within the timer's own timeout
    // handler.
    timer->deleteLater();
}

} // namespace

void Workspace::installWhatsAppHotkey() {
    // A capture desktop that is already set is kept; only a missing one is made with
    // x11CaptureDesktop.
    if (!captureDesktop)
        captureDesktop = x11CaptureDesktop();
    if (!captureDesktop) {
        reportCaptureUnavailable();
        return;
    }
    // A nonzero status means the listener was not installed; it is shown in the active work, and
    // nothing is connected.
    if (const int status = captureDesktop->hotkey->install()) {
        if (Work* work = active())
            work->setStatus(QStringLiteral("Kısayol dinleyicisi kurulamadı: ") + QString::number(status));
        return;
    }
    m_transferHandler = true;
    // Queued, so the capture runs from the event loop rather than inside the hotkey's emission.
    connect(captureDesktop->hotkey.get(), &GlobalHotkey::pressed, this, &Workspace::captureWhatsApp,
            Qt::QueuedConnection);
    connect(captureDesktop->frontmost.get(), &FrontmostApplication::activated, this,
            &Workspace::refreshWhatsAppHotkey);
    // Registers the key at once when the messaging app is already in front.
    refreshWhatsAppHotkey();
}

void Workspace::reportCaptureUnavailable() {
    // Headless runs have no desktop to capture from; only a real session hears about it.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    // No work is open yet at launch: the first one shows it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (Work* work = active())
                work->setStatus(QStringLiteral(
                    "Control+Shift+Y ile WhatsApp aktarımı kullanılamıyor: yalnız X11 masaüstünde çalışır."));
        },
        Qt::QueuedConnection);
}

void Workspace::refreshWhatsAppHotkey() {
    // Does nothing until installWhatsAppHotkey has installed the listener.
    if (!captureDesktop || !m_transferHandler)
        return;
    if (isMessagingApp(captureDesktop->frontmost->current())) {
        // m_transferHotkey tracks the registration, so the key is registered and unregistered once
        // each time the messaging app comes in front and leaves.
        if (m_transferHotkey)
            return;
        // When registration fails the flag stays false, so the next activation of the messaging
        // app tries again.
        if (const int status = captureDesktop->hotkey->registerKey()) {
            if (Work* work = active())
                work->setStatus(QStringLiteral("Control+Shift+Y başka uygulamada kullanımda (") +
                                QString::number(status) + QStringLiteral(")."));
            return;
        }
        m_transferHotkey = true;
    } else if (m_transferHotkey) {
        captureDesktop->hotkey->unregisterKey();
        m_transferHotkey = false;
    }
}

void Workspace::bringCaptureForward() {
    // Brings the active work's window forward, so the warnings that follow are seen.
    if (Work* work = active())
        activate(work->sessionID);
}

void Workspace::captureWhatsApp() {
    Work* work = active();
    // incoming blocks a second capture while one is running; with no work, or a busy one, the key
    // is ignored.
    if (incoming || !work || work->busy || !captureDesktop)
        return;
    const std::optional<RunningApplication> app = captureDesktop->frontmost->current();
    if (!isMessagingApp(app))
        return;
    // Without accessibility trust the button cannot be pressed, so only the manual way is offered.
    if (!captureDesktop->accessibility->trusted()) {
        bringCaptureForward();
        work->warn(QStringLiteral("Tek kısayolla kopyalamak için masaüstü ayarlarının Erişilebilirlik "
                                  "bölümünden erişilebilirliği açın. "
                                  "İzin vermeden de WhatsApp’ta Kopyala → Fotoğraf yapıştır çalışır."));
        return;
    }
    // Set here and cleared on every path that ends either timer below, so a stuck flag would block
    // all later captures.
    incoming = true;
    // Pressing the copy button while the user still holds Control+Shift+Y would reach the
    // messaging app as a different shortcut; wait for the keys to come up.
    startTicks(this, releaseIntervalMs,
               [this, ticks = 0, app = *app, receiver = QPointer<Work>(work)](QTimer* timer) mutable {
                   ++ticks;
                   const std::optional<RunningApplication> front = captureDesktop->frontmost->current();
                   // The messaging app left the front or closed: the capture is dropped without a
                   // message.
                   if (!front || front->pid != app.pid) {
                       stopTicks(timer);
                       incoming = false;
                   } else if (captureDesktop->keys->any()) {
                       // Keys held for 60 ticks, about three seconds, drop the capture silently.
                       if (ticks >= releaseTicks) {
                           stopTicks(timer);
                           incoming = false;
                       }
                   } else {
                       stopTicks(timer);
                       // incoming stays set, because sendWhatsAppCopy continues the same capture.
                       sendWhatsAppCopy(app, receiver);
                   }
               });
}

void Workspace::sendWhatsAppCopy(const RunningApplication& app, Work* work) {
    const QPointer<Work> receiver(work);
    // Read before the press, so the poll below can see the clipboard change that the press causes.
    const qint64 changeCount = captureDesktop->pasteboard->changeCount();
    std::unique_ptr<AccessibleElement> button;
    if (std::unique_ptr<AccessibleElement> root =
            captureDesktop->accessibility->application(app.pid, accessibilityTimeoutMs)) {
        int visits = 0;
        button = findCopyButton(std::move(root), 0, visits);
    }
    // A missing button or a failed press ends the capture with a warning, and the clipboard is
    // left alone.
    if (!button || !button->press()) {
        incoming = false;
        bringCaptureForward();
        if (receiver)
            receiver->warn(QStringLiteral("WhatsApp’ta fotoğrafları çoklu seçimle seçin; ardından "
                                          "Control+Shift+Y’ye basın. Kopyala düğmesi "
                                          "bulunamadığı için eski pano aktarılmadı."));
        return;
    }
    startTicks(this, pollIntervalMs, [this, ticks = 0, app, changeCount, receiver](QTimer* timer) mutable {
        // Ticks are counted only when no modal dialog skipped them, so a dialog makes the wait
        // longer.
        ++ticks;
        const std::optional<RunningApplication> front = captureDesktop->frontmost->current();
        if (!front || front->pid != app.pid) {
            stopTicks(timer);
            incoming = false;
            return;
        }
        if (captureDesktop->pasteboard->changeCount() == changeCount) {
            // An unchanged clipboard past tick 14 ends the capture with a warning; the old content
            // is not pasted.
            if (ticks > pollTicks) {
                stopTicks(timer);
                incoming = false;
                bringCaptureForward();
                if (receiver)
                    receiver->warn(QStringLiteral(
                        "WhatsApp seçimden görsel kopyalamadı. Kopyala simgesine basıp Fotoğraf yapıştır’ı "
                        "kullanın. Eski pano içeriği aktarılmadı."));
            }
            return;
        }
        stopTicks(timer);
        incoming = false;
        // A work closed meanwhile takes nothing.
        if (receiver) {
            // A capturePaste that is set takes the place of the work's own pastePhoto.
            if (capturePaste)
                capturePaste(*receiver);
            else
                WorkImports::of(*receiver)->pastePhoto();
        }
        bringCaptureForward();
    });
}
