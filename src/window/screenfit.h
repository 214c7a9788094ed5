#pragma once

#include <QRect>
#include <QSize>
#include <optional>

class QMainWindow;

// The sizes a new document window takes on a screen's available area.
struct WindowSizes {
    QSize content;
    QSize minimum;
};

// `area` is the available area of the main screen, absent when there is no screen.
WindowSizes windowSizes(const std::optional<QRect>& area);

// Where a window frame goes so that it stays inside the available area inset by 8.
QRect fitFrame(const QRect& frame, const QRect& available);
// Where a new window frame of `size` goes after the frame `previous`: `step` down and right of it,
// and back to the area's top or left edge (inset by 8) on the side where the step leaves no room.
QPoint cascadeFrame(const QRect& previous, const QSize& size, int step, const QRect& available);
// The largest frame a window may take on that area.
QSize largestFrame(const QRect& available);

// Fits the window to the visible part of its screen: its size limits, then its frame.
void fitVisibleScreen(QMainWindow& window);

// The window property holding the minimum size a window takes where its screen has room.
inline constexpr char preferredMinimumProperty[] = "preferredMinimumSize";
// The window property holding the decorations the last fitting allowed for.
inline constexpr char fittedDecorationsProperty[] = "fittedDecorations";
