// Window size rules and keeping a window on its screen.
#include "window/screenfit.h"

#include "window/documentwindow.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <algorithm>

namespace {

constexpr int screenInset = 8;

QRect insetArea(const QRect& available) {
    return available.adjusted(screenInset, screenInset, -screenInset, -screenInset);
}

} // namespace

WindowSizes windowSizes(const std::optional<QRect>& area) {
    const QRect screen = area.value_or(QRect(0, 0, 1320, 850));
    const int width = screen.width();
    const int height = screen.height();
    return {QSize(std::min(width - 24, 1320), std::min(height - 48, 800)),
            QSize(std::min(width - 24, 1100), std::min(height - 24, 600))};
}

QSize largestFrame(const QRect& available) {
    return insetArea(available).size();
}

QRect fitFrame(const QRect& frame, const QRect& available) {
    const QRect v = insetArea(available);
    const int w = std::min(frame.width(), v.width());
    const int h = std::min(frame.height(), v.height());
    // Edges are compared as x + width, so the rectangle's inclusive right edge plays no part.
    const int x = std::max(v.x(), std::min(frame.x(), v.x() + v.width() - w));
    const int y = std::max(v.y(), std::min(frame.y(), v.y() + v.height() - h));
    return {x, y, w, h};
}

QPoint cascadeFrame(const QRect& previous, const QSize& size, int step, const QRect& available) {
    const QRect v = insetArea(available);
    QPoint next = previous.topLeft() + QPoint(step, step);
    if (next.x() < v.x() || next.x() + size.width() > v.x() + v.width())
        next.setX(v.x());
    if (next.y() < v.y() || next.y() + size.height() > v.y() + v.height())
        next.setY(v.y());
    return next;
}

void fitVisibleScreen(QMainWindow& window) {
    QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Qt sizes the client area; the decorations' share is taken off the frame's limits.
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    // While a window manager is still framing the window, the frame can read smaller than the
    // client for a moment; no decorations then.
    const QSize decorations = (frame.size() - client.size()).expandedTo(QSize(0, 0));
    const QSize largest = (largestFrame(available) - decorations).expandedTo(QSize(0, 0));
    window.setMaximumSize(largest);
    window.setProperty(fittedDecorationsProperty, decorations);
    // The minimum never exceeds the maximum: on a small screen the cards scroll instead.
    const QVariant preferred = window.property(preferredMinimumProperty);
    if (preferred.canConvert<QSize>())
        window.setMinimumSize(preferred.toSize().boundedTo(largest));
    const QRect fitted = fitFrame(frame, available);
    if (fitted == frame)
        return;
    window.setGeometry(
        QRect(client.topLeft() + (fitted.topLeft() - frame.topLeft()), fitted.size() - decorations));
    window.update();
}

void DocumentWindow::fitVisibleScreen() {
    ::fitVisibleScreen(*this);
}
