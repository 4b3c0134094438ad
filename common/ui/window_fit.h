#pragma once
// Window sizes and places that suit the screen the window opens on, frame included.

#include <QSize>

class QWidget;

// Gives window the size it was designed at, made smaller where the screen's free area (less
// room for the title bar) is smaller, never below what its layout needs, and centres it on
// that area; once shown, its frame is kept on the screen (keepFrameOnScreen).
void placeOnScreen(QWidget& window, QSize designed);

// Centres window on the free area of its screen (or of parent's, when given) and keeps its
// frame on the screen once shown. For a window about to be shown (its showEvent).
void centreOnScreen(QWidget& window, const QWidget* parent = nullptr);

// A window's place is known to be right only once the window manager has framed it: a window
// placed at the top of the screen before it is shown may get its title bar above the screen.
// For a few seconds after window is shown, its frame is brought into the screen's free area
// whenever it lies outside (the window made smaller where the frame would not fit).
void keepFrameOnScreen(QWidget& window);

// keepFrameOnScreen for a window centred on the screen before it was shown: once the window
// manager has framed it, the frame is centred, not the window's own area.
void keepFrameCentred(QWidget& window);

// The width a window needs to show its whole caption beside the title bar's icon and buttons.
int captionWidth(const QWidget& window);
