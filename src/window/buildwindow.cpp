// The document window of a work: its size rules, the light look and the four rows.
#include "editor/controller.h"
#include "window/screenfit.h"
#include "look/controls.h"
#include "look/theme.h"
#include "window/uilocale.h"
#include "window/windowparts.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>

namespace {

// The work is its window's delegate: it answers the close request and hears of the close.
class WindowDelegate : public QObject {
public:
    explicit WindowDelegate(Controller& work) : QObject(&work), mWork(work) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // The frame's extents arrive from the window manager without an event of their own; the
        // next move, resize, paint or activation sees them, and for the first two seconds after
        // showing the window looks for them itself.
        if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize || type == QEvent::Paint ||
            type == QEvent::WindowActivate) {
            auto* window = static_cast<QWidget*>(watched);
            followDecorations(*window);
            if (type == QEvent::Show)
                watchAfterShowing(window);
            return false;
        }
        if (type != QEvent::Close)
            return false;
        if (!mWork.windowShouldClose()) {
            event->ignore();
            return true;
        }
        mWork.windowWillClose();
        return false;
    }

private:
    // A window manager adds its title bar only after the window is shown: once the frame's
    // decorations are known (or change), the window is fitted to its screen again. A window the
    // user moves keeps its decorations, so this never fights the user.
    void followDecorations(const QWidget& window) {
        const QSize decorations =
            (window.frameGeometry().size() - window.geometry().size()).expandedTo(QSize(0, 0));
        if (decorations == window.property(fittedDecorationsProperty).toSize() || mFitPending)
            return;
        mFitPending = true;
        QTimer::singleShot(0, &mWork, [this] {
            mFitPending = false;
            mWork.fitVisibleScreen();
        });
    }

    void watchAfterShowing(QWidget* window) {
        auto* timer = new QTimer(this);
        timer->setInterval(100);
        connect(timer, &QTimer::timeout, this, [this, timer, window, ticks = 0]() mutable {
            followDecorations(*window);
            if (++ticks == 20)
                timer->deleteLater();
        });
        timer->start();
    }

    Controller& mWork;
    bool mFitPending = false;
};

// One palette for the whole window: it keeps its light look whatever the desktop uses.
QPalette lightPalette() {
    QPalette palette(Theme::fromHex(0xF0F4F2), Theme::background);
    palette.setColor(QPalette::WindowText, Theme::ink);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, Theme::fromHex(0xF7F9F8));
    palette.setColor(QPalette::Text, Theme::ink);
    palette.setColor(QPalette::ButtonText, Theme::ink);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, Theme::accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, Theme::ink);
    palette.setColor(QPalette::PlaceholderText, Theme::muted);
    palette.setColor(QPalette::Link, Theme::accent);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, Theme::muted);
    return palette;
}

std::optional<QRect> mainScreenArea() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return std::nullopt;
}

std::unique_ptr<QMainWindow> makeWindow(const std::optional<QRect>& area) {
    auto window = std::make_unique<QMainWindow>();
    const WindowSizes sizes = windowSizes(area);
    window->resize(sizes.content);
    window->setWindowTitle(productName + QStringLiteral(" · ") + appVersion());
    window->setWindowIcon(brandIcon());
    window->setMinimumSize(sizes.minimum);
    const QRect screen = area.value_or(QRect(0, 0, 1320, 850));
    window->move(screen.x() + (screen.width() - sizes.content.width()) / 2,
                 screen.y() + (screen.height() - sizes.content.height()) / 2);
    window->setPalette(lightPalette());
    window->setAutoFillBackground(true);
    return window;
}

QWidget* rootStack(Controller& work) {
    auto* root = new QWidget;
    auto* rows = new QVBoxLayout(root);
    rows->setContentsMargins(22, 22, 22, 18);
    rows->setSpacing(16);
    rows->addWidget(headerRow(work));
    rows->addWidget(workBar(work));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    cards->addWidget(libraryCard(work));
    cards->addWidget(previewCard(work), 1);
    cards->addWidget(inspectorCard(work));
    rows->addLayout(cards, 1);
    rows->addWidget(statusRow(work));
    return root;
}

// Check boxes and pop-ups, like the buttons, leave the keyboard with the page when clicked, so
// the arrow keys and Delete keep acting on the selected photo. Text fields still take it.
void keepFocusOnClicks(QWidget& window) {
    for (QCheckBox* box : window.findChildren<QCheckBox*>())
        box->setFocusPolicy(Qt::TabFocus);
    for (QComboBox* popUp : window.findChildren<QComboBox*>()) {
        if (!popUp->isEditable())
            popUp->setFocusPolicy(Qt::TabFocus);
    }
}

} // namespace

void Controller::buildWindow() {
    window = makeWindow(mainScreenArea());
    window->installEventFilter(new WindowDelegate(*this));
    configureSettings(*this);
    window->setCentralWidget(rootStack(*this));
    keepFocusOnClicks(*window);
    // The rows cannot be squeezed below their own minimum without overlapping, so the window
    // keeps room for them even where its size rule would allow less.
    window->setMinimumSize(window->minimumSize().expandedTo(window->minimumSizeHint()));
    window->setProperty(preferredMinimumProperty, window->minimumSize());
    // Measured whole above; from here the library may scroll where the screen is shorter.
    if (auto* library = window->findChild<QScrollArea*>(QStringLiteral("library-scroll")))
        library->setMinimumHeight(0);
    // The native window exists from here on, so its screen changes can be followed.
    window->winId();
    connect(window->windowHandle(), &QWindow::screenChanged, this, [this] { windowDidChangeScreen(); });

    refresh();
    UiLocale::apply(window.get());
    fitVisibleScreen();
}
