#pragma once
// Where the X server shows a window, its window manager's frame included, read with the X
// tools (xwininfo, xprop of x11-utils) rather than taken from Qt: the checks of window placement
// under a real window manager (tests run through x-display.sh).

#include <QRect>
#include <QWidget>
#include <optional>

// The frame around the window's client area on the screen, in the server's pixels: the
// client's absolute place (xwininfo) grown by _NET_FRAME_EXTENTS. Empty until the window
// manager has framed the window.
std::optional<QRect> frameOnScreen(const QWidget& window);

// The room windows may take: _NET_WORKAREA of the root window (the screen less panels).
QRect workArea();

// Waits (processing events) until the window manager has framed the shown window; false after
// timeoutMs.
bool waitUntilFramed(const QWidget& window, int timeoutMs = 10000);
