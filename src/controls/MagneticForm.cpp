#include "controls/MagneticForm.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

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

TWorkArea WorkAreaOf(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return {};
    }
    const QRect r = screen->availableGeometry();
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

} // namespace

TMagneticForm::TMagneticForm(QObject* owner) : QObject(owner) {
    auto* form = qobject_cast<QWidget*>(owner);
    if (form == nullptr || !form->isWindow() || CompositorPlacesWindows()) {
        return;
    }
    FOwnerForm = form;
    FLastFrame = form->frameGeometry();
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
    FLastFrame = frame;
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
    }
    FSizingMode = frame.size() != FChangeFrom.size();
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
    const TWindowPos adjusted =
        orlavec::MagnetAdjust(requested, WorkAreaOf(form), FDeltaMagnet, FSizingMode);
    if (adjusted == requested) {
        FRequest = QRect();
        FRetryTimer.stop();
        return;
    }
    FRequest = QRect(adjusted.X, adjusted.Y, adjusted.CX, adjusted.CY);
    FRequestFrom = frame;
    const QRect client = form.geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    // One request for position and size together, so that a window manager takes both or
    // neither.
    FAdjusting = true;
    form.setGeometry(FRequest.marginsRemoved(margins));
    FAdjusting = false;
    // Qt may take the new bounds as its own at once; the notice that then confirms them
    // changes nothing and brings no event, so the next change is measured from here.
    FLastFrame = form.frameGeometry();
    // A window manager that places it elsewhere after all is asked again a few times, no more,
    // so that the two cannot keep each other busy.
    FRetryTimer.start();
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
