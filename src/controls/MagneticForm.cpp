#include "MagneticForm.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace orlavec {

namespace {

bool CompositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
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
    FLastSize = form->size();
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
        // Move and resize notices of one change may come in either order; whether the size
        // changed tells a resize from a move.
        const QSize size = FOwnerForm->size();
        if (type == QEvent::Resize || size != FLastSize) {
            FSizingMode = true;
        } else {
            FSizingMode = false;
        }
        FLastSize = size;
        MagnetAdjust();
    }
    return QObject::eventFilter(watched, event);
}

void TMagneticForm::MagnetAdjust() {
    QWidget& form = *FOwnerForm;
    // A maximised or full-screen window covers what it must; pulling it into the work area
    // would undo that.
    if (form.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
        return;
    }
    const QRect frame = form.frameGeometry();
    const TWindowPos requested{frame.x(), frame.y(), frame.width(), frame.height()};
    const TWindowPos adjusted =
        orlavec::MagnetAdjust(requested, WorkAreaOf(form), FDeltaMagnet, FSizingMode);
    const QRect target(adjusted.X, adjusted.Y, adjusted.CX, adjusted.CY);
    if (adjusted == requested) {
        FLastRequest = QRect();
        return;
    }
    if (target == FLastRequest) {
        return;
    }
    FLastRequest = target;
    FAdjusting = true;
    // The snapping works on outer bounds; resize() takes the client size, move() the frame's
    // position.
    if (adjusted.CX != requested.CX || adjusted.CY != requested.CY) {
        const QSize frameExtra = frame.size() - form.size();
        form.resize(QSize(adjusted.CX, adjusted.CY) - frameExtra);
    }
    if (adjusted.X != requested.X || adjusted.Y != requested.Y) {
        form.move(adjusted.X, adjusted.Y);
    }
    FLastSize = form.size();
    FAdjusting = false;
}

} // namespace orlavec
