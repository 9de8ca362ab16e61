// TTrayWatch: tells when a tray appears or goes away while the program runs.
#include "app/window/TrayWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace orlavec {

TTrayWatch::TTrayWatch(QObject* parent, TChanged changed)
    : QObject(parent), FChanged(std::move(changed)),
      FAvailable(QSystemTrayIcon::isSystemTrayAvailable()) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    // A tray announces itself to every client with a MANAGER message on the root window.
    xcb_connection_t* connection = x11->connection();
    constexpr const char kManager[] = "MANAGER";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(kManager), kManager), nullptr),
        &std::free);
    if (reply == nullptr) {
        return;
    }
    FManagerAtom = reply->atom;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TTrayWatch::~TTrayWatch() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

bool TTrayWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const unsigned type = event->response_type & ~0x80u;
    // A tray appearing, or a window going: the tray's own, when Qt watches it. Qt handles the
    // event after this filter, so the availability is asked once it has.
    const bool manager =
        type == XCB_CLIENT_MESSAGE &&
        reinterpret_cast<const xcb_client_message_event_t*>(event)->type == FManagerAtom;
    if ((manager || type == XCB_DESTROY_NOTIFY) && !FCheckQueued) {
        FCheckQueued = true;
        QMetaObject::invokeMethod(this, &TTrayWatch::Check, Qt::QueuedConnection);
    }
    return false;
}

void TTrayWatch::Check() {
    FCheckQueued = false;
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available != FAvailable) {
        FAvailable = available;
        FChanged(available);
    }
}

} // namespace orlavec
