#include "window_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {
// Room for the window manager's title bar and borders, which the window's own size excludes.
constexpr int kFrameAllowance = 40;
// The title bar's icon and its three buttons.
constexpr int kTitleBarControls = 140;
// How long after it is shown a window's frame is watched: the window manager frames it some time
// after its first exposure (later on a busy machine), and moves it when it does.
constexpr int kWatchMs = 5000;

QScreen* screenOf(const QWidget& window) {
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

// Watches a window for a while after it is shown, bringing its frame into the screen whenever
// it lies outside; with centre, its frame is first centred once the window manager has framed it.
class FrameKeeper : public QObject {
public:
    FrameKeeper(QWidget& window, QWindow& handle, bool centre)
        : QObject(&handle), window_(&window), centre_(centre) {
        handle.installEventFilter(this);
        // The window manager may place the window again after a correction (it may not have
        // taken the window over yet): each of its moves is looked at while the window is new.
        QTimer::singleShot(kWatchMs, this, &QObject::deleteLater);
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
        const QRect inner = window_->geometry();
        const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                               frame.right() - inner.right(), frame.bottom() - inner.bottom());
        // Framed: the window was centred by its own area, the title bar now above it counts too.
        // Again only when the frame changes (a window manager may give the borders first and the
        // title bar later), so a window the user moves stays where it is put.
        if (centre_ && frame != inner && margins != centredMargins_) {
            centredMargins_ = margins;
            QRect centred = frame;
            centred.moveCenter(room.center());
            if (room.contains(centred)) {
                window_->move(centred.topLeft());
                return;
            }
        }
        if (!room.contains(frame)) {
            // What the frame adds to the window, kept off the size the window may take.
            const QSize added = frame.size() - window_->size();
            if (frame.width() > room.width() || frame.height() > room.height())
                window_->resize(window_->size().boundedTo(room.size() - added));
            const QSize size = window_->size() + added;
            // A window that cannot shrink to the room (its least size is larger) keeps its
            // top left corner, title bar and all, on the screen.
            window_->move(
                std::max(room.left(), std::min(frame.left(), room.right() + 1 - size.width())),
                std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - size.height())));
        }
    }

    QPointer<QWidget> window_;
    bool centre_;
    QMargins centredMargins_; // of the frame the window was last centred by
};

void watchFrame(QWidget& window, bool centre) {
    window.winId(); // the native window the frame belongs to
    if (QWindow* handle = window.windowHandle())
        new FrameKeeper(window, *handle, centre);
}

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
    watchFrame(window, false);
}

void keepFrameCentred(QWidget& window) {
    watchFrame(window, true);
}

int captionWidth(const QWidget& window) {
    return window.fontMetrics().horizontalAdvance(window.windowTitle()) + kTitleBarControls;
}
