#include "controls/MagneticForm.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace orlavec {

namespace {

constexpr int kRetryIntervalMs = 100;
constexpr int kRetries = 50;

bool CompositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Whether a mouse button is down anywhere on the X display: while the window manager drags
// the window it holds the pointer, and what is asked of it then is dropped or misplaced.
bool PointerButtonDown() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) {
        return false;
    }
    const std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr),
        &std::free);
    constexpr unsigned kButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    return reply != nullptr && (reply->mask & kButtons) != 0;
}

TWorkArea WorkAreaOf(const QScreen* screen) {
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return {};
    }
    const QRect r = screen->availableGeometry();
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

TWorkArea WorkAreaOf(const QWidget& window) {
    return WorkAreaOf(window.screen());
}

// The frame a window manager drew around the window; none before it has.
QMargins FrameOf(const QWidget& form) {
    const QRect frame = form.frameGeometry();
    const QRect client = form.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

} // namespace

TMagneticForm::TMagneticForm(QObject* owner) : QObject(owner) {
    auto* form = qobject_cast<QWidget*>(owner);
    if (form == nullptr || !form->isWindow()) {
        return;
    }
    FWindow = form;
    if (CompositorPlacesWindows()) {
        return;
    }
    FOwnerForm = form;
    FLastFrame = form->frameGeometry();
    FLastClientSize = form->size();
    FSettleTimer.setSingleShot(true);
    FSettleTimer.setInterval(0);
    connect(&FSettleTimer, &QTimer::timeout, this, &TMagneticForm::BoundsChanged);
    FRetryTimer.setSingleShot(true);
    FRetryTimer.setInterval(kRetryIntervalMs);
    connect(&FRetryTimer, &QTimer::timeout, this, &TMagneticForm::RetryTimerOnTimer);
    form->installEventFilter(this);
}

TMagneticForm::~TMagneticForm() {
    if (FOwnerForm) {
        FOwnerForm->removeEventFilter(this);
    }
}

bool TMagneticForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize) && watched == FOwnerForm && !FAdjusting) {
        // One change of bounds brings a move notice, a resize notice or both, in either
        // order and each with only its own part applied: it is looked at once both are in.
        FSettleTimer.start();
    }
    return QObject::eventFilter(watched, event);
}

void TMagneticForm::BoundsChanged() {
    if (!FOwnerForm) {
        return;
    }
    const QRect frame = FOwnerForm->frameGeometry();
    if (frame == FLastFrame) {
        return;
    }
    const QRect previous = FLastFrame;
    const QSize previousClient = FLastClientSize;
    FLastFrame = frame;
    FLastClientSize = FOwnerForm->size();
    if (frame == FRequest) {
        // What was asked has landed; that is no change of the user's.
        FRequest = QRect();
        FRetryTimer.stop();
        return;
    }
    if (PartlyLanded(frame)) {
        // A reparenting window manager reports the new size and the new position in two
        // notices; the rest follows (or is asked again).
        return;
    }
    // A drag may report its new size and its new position apart, one while the button is still
    // down and one after: a resize is told from a move by the bounds before the whole change.
    if (FChangeFrom.isNull()) {
        FChangeFrom = previous;
        FChangeFromClientSize = previousClient;
    }
    // The frame a window manager puts around the window changes its outer size but is no
    // resize: the client area tells.
    FSizingMode = FLastClientSize != FChangeFromClientSize;
    if (FRequest.isNull()) {
        FRetriesLeft = kRetries;
    } else if (FRetriesLeft-- <= 0) {
        // The window manager keeps placing it elsewhere: it has the last word.
        return;
    }
    FRequest = QRect();
    MagnetAdjust();
}

void TMagneticForm::MagnetAdjust() {
    QWidget& form = *FOwnerForm;
    // A maximised or full-screen window covers what it must; pulling it into the work area
    // would undo that.
    if (form.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
        return;
    }
    if (PointerButtonDown()) {
        // Still being dragged: looked at again once the button is up.
        FRetryTimer.start();
        return;
    }
    FChangeFrom = QRect();
    const QRect frame = form.frameGeometry();
    const TWindowPos requested{frame.x(), frame.y(), frame.width(), frame.height()};
    const TWindowPos adjusted = orlavec::MagnetAdjust(requested, WorkAreaOf(form), FDeltaMagnet,
                                                      FSizingMode, MinimumOuterSize());
    if (adjusted == requested) {
        FRequest = QRect();
        FRetryTimer.stop();
        return;
    }
    FRequest = QRect(adjusted.X, adjusted.Y, adjusted.CX, adjusted.CY);
    FRequestFrom = frame;
    // One request for position and size together, so that a window manager takes both or
    // neither.
    FAdjusting = true;
    form.setGeometry(FRequest.marginsRemoved(FrameOf(form)));
    FAdjusting = false;
    // Qt may take the new bounds as its own at once; the notice that then confirms them
    // changes nothing and brings no event, so the next change is measured from here.
    FLastFrame = form.frameGeometry();
    FLastClientSize = form.size();
    // A window manager that places it elsewhere after all is asked again a few times, no more,
    // so that the two cannot keep each other busy.
    FRetryTimer.start();
}

TWindowSize TMagneticForm::MinimumOuterSize() const {
    if (!FWindow) {
        return {};
    }
    const QSize minimum = FWindow->minimumSize();
    const QMargins frame = FrameOf(*FWindow);
    return {minimum.width() + frame.left() + frame.right(),
            minimum.height() + frame.top() + frame.bottom()};
}

TWindowPos TMagneticForm::PlaceOwner(const TWindowPos& wanted) {
    if (!FWindow) {
        return wanted;
    }
    QWidget& form = *FWindow;
    // The screen the bounds were on, when it is still there; otherwise the window's own.
    const qint64 centreX = qint64{wanted.X} + wanted.CX / 2;
    const qint64 centreY = qint64{wanted.Y} + wanted.CY / 2;
    const QScreen* screen = nullptr;
    if (centreX >= INT_MIN && centreX <= INT_MAX && centreY >= INT_MIN && centreY <= INT_MAX) {
        screen =
            QGuiApplication::screenAt(QPoint(static_cast<int>(centreX), static_cast<int>(centreY)));
    }
    if (screen == nullptr) {
        screen = form.screen();
    }
    const TWindowPos placed =
        PlaceWindow(wanted, WorkAreaOf(screen), FDeltaMagnet, MinimumOuterSize());
    const QRect outer(placed.X, placed.Y, placed.CX, placed.CY);
    const QRect before = form.frameGeometry();
    FAdjusting = true;
    form.setGeometry(outer.marginsRemoved(FrameOf(form)));
    FAdjusting = false;
    if (FOwnerForm) {
        // The program's own placement: the notices it brings are no change of the user's.
        FLastFrame = form.frameGeometry();
        FLastClientSize = form.size();
        FChangeFrom = QRect();
        FSizingMode = false;
        FSettleTimer.stop();
        FRetryTimer.stop();
        FRequest = QRect();
        if (form.isVisible()) {
            FRequest = outer;
            FRequestFrom = before;
            FRetriesLeft = kRetries;
            FRetryTimer.start();
        }
    }
    return placed;
}

bool TMagneticForm::PartlyLanded(const QRect& frame) const {
    if (FRequest.isNull()) {
        return false;
    }
    const bool position =
        frame.topLeft() == FRequest.topLeft() || frame.topLeft() == FRequestFrom.topLeft();
    const bool size = frame.size() == FRequest.size() || frame.size() == FRequestFrom.size();
    return position && size;
}

void TMagneticForm::RetryTimerOnTimer() {
    if (!FOwnerForm) {
        return;
    }
    if (!FRequest.isNull()) {
        if (FOwnerForm->frameGeometry() == FRequest) {
            // Landed: a later change at the same place is the user's again.
            FRequest = QRect();
            return;
        }
        if (FRetriesLeft <= 0) {
            return;
        }
        --FRetriesLeft;
    }
    MagnetAdjust();
}

} // namespace orlavec
