// The document window of a work: its size rules, the light look and the four rows.
#include "editor/pagecanvas.h"
#include "editor/work.h"
#include "window/documentwindow.h"
#include "window/phototable.h"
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

// Follows the frame the window manager puts around the window: once its decorations are known
// (or change), the window is fitted to its screen again.
class DecorationsFollower : public QObject {
public:
    explicit DecorationsFollower(DocumentWindow& window) : QObject(&window), m_window(window) {}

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
        }
        return false;
    }

private:
    // A window manager adds its title bar only after the window is shown. A window the user
    // moves keeps its decorations, so this never fights the user.
    void followDecorations(const QWidget& window) {
        const QSize decorations =
            (window.frameGeometry().size() - window.geometry().size()).expandedTo(QSize(0, 0));
        if (decorations == window.property(fittedDecorationsProperty).toSize() || m_fitPending)
            return;
        m_fitPending = true;
        QTimer::singleShot(0, &m_window, [this] {
            m_fitPending = false;
            m_window.fitVisibleScreen();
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

    DocumentWindow& m_window;
    bool m_fitPending = false;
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

void setUpWindow(QMainWindow& window, const std::optional<QRect>& area) {
    const WindowSizes sizes = windowSizes(area);
    window.resize(sizes.content);
    window.setWindowTitle(productName + QStringLiteral(" · ") + appVersion());
    window.setWindowIcon(brandIcon());
    window.setMinimumSize(sizes.minimum);
    const QRect screen = area.value_or(QRect(0, 0, 1320, 850));
    window.move(screen.x() + (screen.width() - sizes.content.width()) / 2,
                screen.y() + (screen.height() - sizes.content.height()) / 2);
    window.setPalette(lightPalette());
    window.setAutoFillBackground(true);
}

QWidget* rootStack(WindowParts& parts) {
    auto* root = new QWidget;
    auto* rows = new QVBoxLayout(root);
    rows->setContentsMargins(22, 22, 22, 18);
    rows->setSpacing(16);
    rows->addWidget(headerRow(parts));
    rows->addWidget(workBar(parts));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    cards->addWidget(libraryCard(parts));
    cards->addWidget(previewCard(parts), 1);
    cards->addWidget(inspectorCard(parts));
    rows->addLayout(cards, 1);
    rows->addWidget(statusRow(parts));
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

void DocumentWindow::build() {
    setUpWindow(*this, mainScreenArea());
    installEventFilter(new DecorationsFollower(*this));
    WindowParts parts{*this, m_work, m_controls, [this] { showSettings(true); },
                      [this] { return typedBox(); }};
    configureSettings(parts);
    setCentralWidget(rootStack(parts));
    keepFocusOnClicks(*this);
    // The rows cannot be squeezed below their own minimum without overlapping, so the window
    // keeps room for them even where its size rule would allow less.
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()));
    setProperty(preferredMinimumProperty, minimumSize());
    // Measured whole above; from here the library and the preview may scroll where the screen is
    // shorter.
    for (const QString& name : {QStringLiteral("library-scroll"), QStringLiteral("preview-scroll")}) {
        if (auto* pane = findChild<QScrollArea*>(name))
            pane->setMinimumHeight(0);
    }
    // The native window exists from here on, so its screen changes can be followed.
    winId();
    connect(windowHandle(), &QWindow::screenChanged, this, [this] { screenChanged(); });

    photoTable(*this);
    showWork();
    showDocumentState();
    UiLocale::apply(this);
    fitVisibleScreen();
    // The keyboard starts on the page. A window made active with none of its own gives it to its
    // first enabled control: "Geri al", or "Chrome bağlantısı" when the work opens busy.
    m_controls.preview->setFocus(Qt::OtherFocusReason);
}
