#include "window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
// Room for the window manager's title bar and borders, which the window's own size excludes.
constexpr int kFrameAllowance = 40;
// The title bar's icon and its three buttons.
constexpr int kTitleBarControls = 140;
} // namespace

void placeOnScreen(QWidget& window, QSize designed) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize room(area.width() - kFrameAllowance / 4, area.height() - kFrameAllowance);
    window.resize(designed.boundedTo(room).expandedTo(window.minimumSizeHint()));
    // A window's position is that of its frame: the title bar is centred with it, so the bottom
    // edge (the status bar) stays on the screen too.
    QRect placed(QPoint(), window.size() + QSize(0, kFrameAllowance));
    placed.moveCenter(area.center());
    window.move(placed.left(), qMax(area.top(), placed.top()));
}

int captionWidth(const QWidget& window) {
    return window.fontMetrics().horizontalAdvance(window.windowTitle()) + kTitleBarControls;
}
