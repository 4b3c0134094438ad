#pragma once
// Window sizes that suit the screen the window opens on.

#include <QSize>

class QWidget;

// Gives window the size it was designed at, made smaller where the screen's free area (less
// room for the title bar) is smaller, never below what its layout needs, and centres it on
// that area.
void placeOnScreen(QWidget& window, QSize designed);

// The width a window needs to show its whole caption beside the title bar's icon and buttons.
int captionWidth(const QWidget& window);
