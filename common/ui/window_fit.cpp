#include "window_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
// Room for the window manager's title bar and borders, which the window's own size excludes.
constexpr int kFrameAllowance = 40;
// The title bar's icon and its three buttons.
constexpr int kTitleBarControls = 140;
// Events after which the frame is looked at again: the window manager may frame the window
// after its first exposure, and moves it when it does.
constexpr int kLooks = 8;

QScreen* screenOf(const QWidget& window) {
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

// Watches a shown window until its frame is known and on the screen.
class FrameKeeper : public QObject {
public:
    FrameKeeper(QWidget& window, QWindow& handle) : QObject(&handle), window_(&window) {
        handle.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) {
            // The event is handled first; the frame is looked at afterwards.
            QMetaObject::invokeMethod(
                this, [this] { look(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void look() {
        if (!window_ || !window_->isVisible()) {
            deleteLater();
            return;
        }
        const QRect room = screenOf(*window_)->availableGeometry();
        const QRect frame = window_->frameGeometry();
        const bool framed = frame != window_->geometry();
        if (!room.contains(frame)) {
            // What the frame adds to the window, kept off the size the window may take.
            const QSize margins = frame.size() - window_->size();
            if (frame.width() > room.width() || frame.height() > room.height())
                window_->resize(window_->size().boundedTo(room.size() - margins));
            const QSize size = window_->size() + margins;
            window_->move(qBound(room.left(), frame.left(), room.right() + 1 - size.width()),
                          qBound(room.top(), frame.top(), room.bottom() + 1 - size.height()));
        }
        // Without a window manager there is no frame to wait for; with one, done once it
        // framed the window and the frame fits.
        if (++looks_ >= kLooks || (framed && room.contains(window_->frameGeometry())))
            deleteLater();
    }

    QPointer<QWidget> window_;
    int looks_ = 0;
};

} // namespace

void placeOnScreen(QWidget& window, QSize designed) {
    QScreen* screen = screenOf(window);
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
    keepFrameOnScreen(window);
}

void centreOnScreen(QWidget& window, const QWidget* parent) {
    const QWidget& on = parent ? *parent : window;
    if (QScreen* screen = screenOf(on))
        window.move(screen->availableGeometry().center() - window.rect().center());
    keepFrameOnScreen(window);
}

void keepFrameOnScreen(QWidget& window) {
    window.winId(); // the native window the frame belongs to
    if (QWindow* handle = window.windowHandle())
        new FrameKeeper(window, *handle);
}

int captionWidth(const QWidget& window) {
    return window.fontMetrics().horizontalAdvance(window.windowTitle()) + kTitleBarControls;
}
