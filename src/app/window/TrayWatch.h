// TTrayWatch: tells when a tray appears or goes away while the program runs.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

namespace orlavec {

// A session's tray may come after the program (a panel started later than the autostart
// entries, or restarted): Qt moves the tray icon to it, and the window must then learn that
// minimising can hide it again, or that nothing would bring it back once the tray has gone.
// On X11 the tray's own announcement and the end of its window are watched; elsewhere the
// availability at start stands.
class TTrayWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    using TChanged = std::function<void(bool available)>;

    TTrayWatch(QObject* parent, TChanged changed);
    ~TTrayWatch() override;

    bool Available() const { return FAvailable; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void Check();

    TChanged FChanged;
    bool FAvailable = false;
    bool FCheckQueued = false;
    unsigned FManagerAtom = 0;
};

} // namespace orlavec
