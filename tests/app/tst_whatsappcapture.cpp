// The messaging-app capture driven through small stand-ins for the desktop.
#include "appfixture.h"

#include "platform/capturedesktop.h"

#include <QTest>
#include <memory>

namespace {

// The identifier the capture compares against the front app. Tests that keep this name but change
// the pid stand in for another process with the same identifier.
const QString messagingApp = QStringLiteral("net.whatsapp.WhatsApp");
// The alert text expected whenever a capture ends without a successful press on the copy button:
// when the search gives up and when the press itself fails.
const QString noButton = QStringLiteral("WhatsApp’ta fotoğrafları çoklu seçimle seçin; ardından "
                                        "Control+Shift+Y’ye basın. Kopyala düğmesi bulunamadığı "
                                        "için eski pano aktarılmadı.");

// One element of the fake accessibility tree. It is shared so that the test can keep a node and
// read its counters after the capture has made and dropped its own element wrappers around it.
struct Node {
    QString id;
    QList<std::shared_ptr<Node>> children;
    // searchLimits reads this to show that an element beyond the search limit was never examined.
    int reads = 0; // how often the search looked at it
    int presses = 0;
    // The value press() reports; aFailedPressImportsNothing sets it to false.
    bool pressable = true;
};

// An accessibility element that is a thin view over a Node. Each child() call wraps the same
// shared child node, so counts add up on the node whatever wrapper was used.
class FakeElement : public AccessibleElement {
public:
    explicit FakeElement(std::shared_ptr<Node> node) : node(std::move(node)) {}
    // Each call counts as a read. An empty id is reported as having no identifier at all.
    std::optional<QString> identifier() override {
        ++node->reads;
        return node->id.isEmpty() ? std::nullopt : std::optional<QString>(node->id);
    }
    // Always reports a count and never fails, so the search is never cut short by an unknown
    // number of children.
    std::optional<int> childCount() override { return int(node->children.size()); }
    std::unique_ptr<AccessibleElement> child(int index) override {
        return std::make_unique<FakeElement>(node->children.value(index));
    }
    // Counted even when it fails, so a test can tell "pressed and refused" apart from "never
    // pressed".
    bool press() override {
        ++node->presses;
        return node->pressable;
    }

private:
    std::shared_ptr<Node> node;
};

// Assigning `app` directly changes what current() reports without any signal. activate() sets it
// and also emits activated, which is what a real switch of the front app looks like.
struct FakeFrontmost : FrontmostApplication {
    std::optional<RunningApplication> app;
    std::optional<RunningApplication> current() override { return app; }
    void activate(const std::optional<RunningApplication>& next) {
        app = next;
        emit activated();
    }
};

// The two statuses are what install() and registerKey() return, so non-zero values drive the
// failure paths. The counters record each registration and removal, and press() fires the hotkey.
struct FakeHotkey : GlobalHotkey {
    int installStatus = 0;
    int registerStatus = 0;
    int registrations = 0;
    int removals = 0;
    int install() override { return installStatus; }
    int registerKey() override {
        ++registrations;
        return registerStatus;
    }
    void unregisterKey() override { ++removals; }
    void press() { emit pressed(); }
};

// asked counts every poll of the held keys. Tests use it to show the capture waited on them, or
// stopped before it ever looked.
struct FakeKeys : HeldKeys {
    bool held = false;
    int asked = 0;
    bool any() override {
        ++asked;
        return held;
    }
};

// Records the pid and timeout of the most recent request for an app's element tree. askedPid stays
// -1 when the capture never got as far as the tree, and each request wraps the same root.
struct FakeAccessibility : Accessibility {
    bool isTrusted = true;
    std::shared_ptr<Node> root = std::make_shared<Node>();
    qint64 askedPid = -1;
    int askedTimeout = -1;
    bool trusted() override { return isTrusted; }
    std::unique_ptr<AccessibleElement> application(qint64 pid, int timeoutMs) override {
        askedPid = pid;
        askedTimeout = timeoutMs;
        return std::make_unique<FakeElement>(root);
    }
};

// The count starts at 7. A test raising it stands for a new copy arriving, and asked counts the
// reads, one to remember the count and then one per poll.
struct FakePasteboard : PasteboardCount {
    qint64 count = 7;
    int asked = 0;
    qint64 changeCount() override {
        ++asked;
        return count;
    }
};

// A chain of `depth` plain elements below the root, the copy button at its end.
std::shared_ptr<Node> buttonAtDepth(const std::shared_ptr<Node>& root, int depth) {
    // Example: depth 2 builds root → child → child and names that last child as the button, which
    // is root->children[0]->children[0]. Depth 0 names the root itself.
    std::shared_ptr<Node> node = root;
    for (int level = 1; level <= depth; ++level) {
        node->children.append(std::make_shared<Node>());
        node = node->children.last();
    }
    node->id = QStringLiteral("Toolbar_CopyButton");
    return node;
}

// Every element is visited in turn: the root first, then its children in order.
std::shared_ptr<Node> buttonAtVisit(const std::shared_ptr<Node>& root, int visit) {
    // 2600 siblings, enough to place the button beyond the 2500th visit.
    for (int i = 0; i < 2600; ++i)
        root->children.append(std::make_shared<Node>());
    // The root is visit 1, so child index i is visit i + 2. Visit 2500 is index 2498, and `visit`
    // must lie between 2 and 2601.
    std::shared_ptr<Node> button = root->children[visit - 2];
    button->id = QStringLiteral("Toolbar_CopyButton");
    return button;
}

} // namespace

// init builds a Workspace whose CaptureDesktop is made entirely of fakes, and each test drives the
// capture by setting and reading those fakes.
class WhatsAppCaptureTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    std::unique_ptr<Workspace> workspace;
    // Non-owning pointers into the fakes. The desktop owns the fakes and the workspace owns the
    // desktop, so the pointers are valid only until cleanup resets the workspace.
    FakeFrontmost* frontmost = nullptr;
    FakeHotkey* hotkey = nullptr;
    FakeKeys* keys = nullptr;
    FakeAccessibility* accessibility = nullptr;
    FakePasteboard* pasteboard = nullptr;
    // Every work the capture pastes into, in order, as reported through capturePaste.
    QList<Work*> pasted;
    Work* work = nullptr;

    // The messaging app comes to the front and its copy button is pressed; the capture is
    // then in its clipboard poll.
    void pressCopyButton() {
        buttonAtDepth(accessibility->root, 3);
        // Pid 42 comes from init's front app. Waiting for the tree request means the keys were
        // released and the button was pressed, and incoming still set means the clipboard poll is
        // running.
        workspace->captureWhatsApp();
        QVERIFY(workspace->incoming);
        QTRY_VERIFY(accessibility->askedPid == 42);
        QVERIFY(workspace->incoming);
    }

private slots:
    void init() {
        fixture = std::make_unique<AppFixture>();
        workspace = std::make_unique<Workspace>();
        auto desktop = std::make_unique<CaptureDesktop>();
        desktop->frontmost = std::make_unique<FakeFrontmost>();
        desktop->hotkey = std::make_unique<FakeHotkey>();
        desktop->keys = std::make_unique<FakeKeys>();
        desktop->accessibility = std::make_unique<FakeAccessibility>();
        desktop->pasteboard = std::make_unique<FakePasteboard>();
        // Each desktop member was just given its fake type, so the static_casts match what it
        // holds.
        frontmost = static_cast<FakeFrontmost*>(desktop->frontmost.get());
        hotkey = static_cast<FakeHotkey*>(desktop->hotkey.get());
        keys = static_cast<FakeKeys*>(desktop->keys.get());
        accessibility = static_cast<FakeAccessibility*>(desktop->accessibility.get());
        pasteboard = static_cast<FakePasteboard*>(desktop->pasteboard.get());
        workspace->captureDesktop = std::move(desktop);
        pasted.clear();
        // Replaces the workspace's paste step with one that records the receiving work, so tests
        // can compare the list.
        workspace->capturePaste = [this](Work& receiver) { pasted.append(&receiver); };
        // The messaging app is put in front before installWhatsAppHotkey, so the install registers
        // the key at once; that is the one registration the tests start from.
        frontmost->app = RunningApplication{messagingApp, 42};
        workspace->installWhatsAppHotkey();
        // Created after the hotkey setup. It is the only work and so the capture's target.
        work = workspace->newDocument();
    }

    void cleanup() {
        // The workspace, which owns the fakes, goes first, then the fixture.
        workspace.reset();
        fixture.reset();
    }

    void hotkeyExistsOnlyWhileTheMessagingAppIsFrontmost() {
        // The one registration from init.
        QCOMPARE(hotkey->registrations, 1);
        frontmost->activate(RunningApplication{messagingApp, 42});
        QCOMPARE(hotkey->registrations, 1); // already held
        // Switching to another app removes the key. Activating no app while nothing is registered
        // removes nothing more, and the same app with another pid registers again.
        frontmost->activate(RunningApplication{QStringLiteral("org.gnome.TextEditor"), 50});
        QCOMPARE(hotkey->removals, 1);
        frontmost->activate(std::nullopt);
        QCOMPARE(hotkey->removals, 1);
        frontmost->activate(RunningApplication{messagingApp, 43});
        QCOMPARE(hotkey->registrations, 2);
    }

    void installationAndRegistrationFailuresReachTheStatusLine() {
        hotkey->registerStatus = 10;
        // Moving away first, so that returning to the messaging app attempts a fresh registration,
        // the second one; it fails with 10.
        frontmost->activate(RunningApplication{QStringLiteral("other"), 50});
        frontmost->activate(RunningApplication{messagingApp, 42});
        QCOMPARE(work->status(), QStringLiteral("Control+Shift+Y başka uygulamada kullanımda (10)."));
        // A failed registration is tried again at the next activation.
        hotkey->registerStatus = 0;
        frontmost->activate(RunningApplication{messagingApp, 42});
        // 1 from init, 2 from the failed attempt, 3 from this retry.
        QCOMPARE(hotkey->registrations, 3);

        // The second workspace has only a hotkey and a front-app fake. Its work is created before
        // the install so the failure has a status line to appear on.
        Workspace second;
        auto desktop = std::make_unique<CaptureDesktop>();
        auto failing = std::make_unique<FakeHotkey>();
        failing->installStatus = 3;
        FakeHotkey* failed = failing.get();
        desktop->hotkey = std::move(failing);
        desktop->frontmost = std::make_unique<FakeFrontmost>();
        second.captureDesktop = std::move(desktop);
        Work* secondWork = second.newDocument();
        second.installWhatsAppHotkey();
        QCOMPARE(secondWork->status(), QStringLiteral("Kısayol dinleyicisi kurulamadı: 3"));
        // When install fails, registration is never attempted.
        QCOMPARE(failed->registrations, 0);
    }

    void aPressCapturesAndPastesIntoTheWork() {
        buttonAtDepth(accessibility->root, 2);
        // Pressing the hotkey sets no flag at once, because the capture runs on a later event-loop
        // turn.
        hotkey->press(); // the capture runs on a later turn
        QVERIFY(!workspace->incoming);
        QTRY_VERIFY(workspace->incoming);
        QTRY_COMPARE(accessibility->askedPid, qint64(42));
        QCOMPARE(accessibility->askedTimeout, 500);
        QCOMPARE(accessibility->root->children[0]->children[0]->presses, 1);
        // A new copy arriving ends the clipboard poll. The work is pasted into and incoming is
        // cleared.
        ++pasteboard->count;
        QTRY_COMPARE(pasted, QList<Work*>{work});
        QVERIFY(!workspace->incoming);
        QVERIFY(fixture->alerts.isEmpty());
    }

    void captureRefuses_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("job being taken in") << QStringLiteral("incoming");
        QTest::newRow("work busy") << QStringLiteral("busy");
        QTest::newRow("no work") << QStringLiteral("no work");
        QTest::newRow("another app in front") << QStringLiteral("other");
        QTest::newRow("no app in front") << QStringLiteral("none");
    }

    // Each row sets one state that must stop the capture before it polls the held keys.
    void captureRefuses() {
        QFETCH(QString, state);
        const bool wasIncoming = state == QLatin1String("incoming");
        workspace->incoming = wasIncoming;
        work->busy = state == QLatin1String("busy");
        if (state == QLatin1String("no work"))
            workspace->documents.clear();
        if (state == QLatin1String("other"))
            frontmost->app = RunningApplication{QStringLiteral("org.gnome.TextEditor"), 50};
        if (state == QLatin1String("none"))
            frontmost->app.reset();
        // Untrusted access would raise an alert if the capture got that far, so an empty alert
        // list shows it stopped sooner.
        accessibility->isTrusted = false; // would give an alert if the capture got that far
        workspace->captureWhatsApp();
        // Gives any deferred capture step time to run before checking that nothing happened.
        QTest::qWait(120);
        QCOMPARE(workspace->incoming, wasIncoming);
        QCOMPARE(keys->asked, 0);
        QVERIFY(fixture->alerts.isEmpty());
        // Puts the work back into the list it was cleared from.
        if (state == QLatin1String("no work"))
            workspace->documents.append(work);
    }

    void captureHoldsOffTheInbox() {
        keys->held = true;
        workspace->captureWhatsApp();
        QVERIFY(workspace->incoming); // the inbox refuses while this is set
        workspace->captureWhatsApp(); // a second press while it runs does nothing more
        QTest::qWait(120);
        // With the keys still held, losing the front app ends the capture. The app's tree is never
        // requested.
        frontmost->app.reset();
        QTRY_VERIFY(!workspace->incoming);
        QCOMPARE(accessibility->askedPid, qint64(-1));
    }

    void untrustedCaptureAsksForPermission() {
        accessibility->isTrusted = false;
        // The permission alert comes straight away. incoming is never set and the keys are never
        // polled.
        workspace->captureWhatsApp();
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(
            fixture->alerts[0].informativeText,
            QStringLiteral("Tek kısayolla kopyalamak için masaüstü ayarlarının Erişilebilirlik bölümünden "
                           "erişilebilirliği açın. İzin vermeden de WhatsApp’ta Kopyala → Fotoğraf yapıştır "
                           "çalışır."));
        QVERIFY(!workspace->incoming);
        QCOMPARE(keys->asked, 0);
    }

    void keysHeldTooLongEndSilently() {
        keys->held = true;
        workspace->captureWhatsApp();
        QTRY_VERIFY_WITH_TIMEOUT(!workspace->incoming, 6000);
        // The capture gives up after exactly 60 polls of held keys, without an alert and without
        // touching the app.
        QCOMPARE(keys->asked, 60);
        QCOMPARE(accessibility->askedPid, qint64(-1));
        QVERIFY(fixture->alerts.isEmpty());
    }

    void switchingAwayEndsSilently_data() {
        QTest::addColumn<bool>("afterPress");
        QTest::newRow("before the keys are released") << false;
        QTest::newRow("before the copy arrives") << true;
    }

    void switchingAwayEndsSilently() {
        QFETCH(bool, afterPress);
        if (afterPress) {
            pressCopyButton();
        } else {
            keys->held = true;
            workspace->captureWhatsApp();
        }
        QTest::qWait(260);
        QVERIFY(workspace->incoming);
        // Same identifier, another pid: the capture must treat this as a different app and stop
        // silently.
        frontmost->app = RunningApplication{messagingApp, 99}; // another process, same name
        // A copy that arrives now would be pasted if the capture were still running, so an empty
        // `pasted` shows it ended.
        ++pasteboard->count;
        QTRY_VERIFY(!workspace->incoming);
        QTest::qWait(250);
        QVERIFY(pasted.isEmpty());
        QVERIFY(fixture->alerts.isEmpty());
        // The tree was requested only in the row where the button had already been pressed.
        QCOMPARE(accessibility->askedPid, afterPress ? qint64(42) : qint64(-1));
    }

    void nothingCopiedGivesUpAtTheFifteenthPoll() {
        pressCopyButton();
        QTRY_VERIFY_WITH_TIMEOUT(!workspace->incoming, 6000);
        // One read to remember the count plus 15 polls, with no change seen in any of them.
        QCOMPARE(pasteboard->asked, 1 + 15); // remembered once, then fifteen polls
        QVERIFY(pasted.isEmpty());
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(fixture->alerts[0].informativeText,
                 QStringLiteral(
                     "WhatsApp seçimden görsel kopyalamadı. Kopyala simgesine basıp Fotoğraf yapıştır’ı "
                     "kullanın. Eski pano içeriği aktarılmadı."));
    }

    void searchLimits_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("visit");
        QTest::addColumn<bool>("found");
        // visit 0 selects the depth-built tree. A depth of 21 below the root is reached and 22 is
        // not; the 2500th visit is checked and the 2501st is not.
        QTest::newRow("depth 21") << 21 << 0 << true;
        QTest::newRow("depth 22") << 22 << 0 << false;
        QTest::newRow("element 2,500") << 0 << 2500 << true;
        QTest::newRow("element 2,501") << 0 << 2501 << false;
    }

    void searchLimits() {
        QFETCH(int, depth);
        QFETCH(int, visit);
        QFETCH(bool, found);
        const std::shared_ptr<Node> button =
            visit ? buttonAtVisit(accessibility->root, visit) : buttonAtDepth(accessibility->root, depth);
        // Calling sendWhatsAppCopy directly skips the hotkey and the held-key wait.
        workspace->sendWhatsAppCopy(RunningApplication{messagingApp, 42}, work);
        QCOMPARE(button->presses, found ? 1 : 0);
        // An element past the visit limit is never even read.
        if (visit && !found)
            QCOMPARE(button->reads, 0);
        if (found) {
            QVERIFY(fixture->alerts.isEmpty());
            ++pasteboard->count;
            QTRY_COMPARE(pasted.size(), 1);
        } else {
            QCOMPARE(fixture->alerts.size(), 1);
            QCOMPARE(fixture->alerts[0].informativeText, noButton);
            // When the button is not found, the count is remembered once but never polled.
            QCOMPARE(pasteboard->asked, 1);
            QVERIFY(pasted.isEmpty());
        }
        QVERIFY(!workspace->incoming);
    }

    void aWorkClosedDuringTheCaptureTakesNothing() {
        pressCopyButton();
        workspace->documentClosed(work);
        // Flushes deferred deletions so the closed work is actually destroyed before the copy
        // arrives.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++pasteboard->count;
        // The poll ends when the copy arrives, and nothing is pasted into the destroyed work.
        QTRY_VERIFY(!workspace->incoming);
        QVERIFY(pasted.isEmpty());
        QVERIFY(fixture->alerts.isEmpty());
    }

    void aFailedPressImportsNothing() {
        buttonAtDepth(accessibility->root, 1)->pressable = false;
        // Set beforehand to show that a failed press clears incoming.
        workspace->incoming = true;
        workspace->sendWhatsAppCopy(RunningApplication{messagingApp, 42}, work);
        QVERIFY(!workspace->incoming);
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(fixture->alerts[0].informativeText, noButton);
        ++pasteboard->count;
        // Waits long enough for a poll to have seen the changed count, if one were still running.
        QTest::qWait(250);
        QVERIFY(pasted.isEmpty());
    }
};

// QTEST_MAIN builds the application object and runs the private slots in declaration order.
QTEST_MAIN(WhatsAppCaptureTest)
#include "tst_whatsappcapture.moc"
