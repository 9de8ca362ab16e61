// TWatchedChild: a program started as this process's own child and known by a pidfd.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;

namespace orlavec {

// A process id names whatever process holds it now: once a program has ended, its number may
// belong to another one. A child held by a pidfd cannot be mistaken that way: signals reach
// the program that was started, or nobody. Its end is watched and it is reaped at once, so it
// never stays a zombie while the watcher lives; the program is left running when the watcher
// goes.
class TWatchedChild final : public QObject {
public:
    explicit TWatchedChild(QObject* parent = nullptr);
    ~TWatchedChild() override;

    // Starts `program` (a full path) with `arguments`, in a session of its own, with standard
    // input and output on /dev/null. False when it could not be started; a running one is left
    // alone and no longer watched.
    bool Start(const QString& program, const QStringList& arguments);

    // Whether the started program has not ended yet, as far as the event loop has seen.
    bool Running() const { return FPidfd >= 0; }

    // Sends `signal` to the started program while it runs; never to any other process.
    void Signal(int signal);

    // The started program's process id, for logs and tests; 0 when none runs.
    long ProcessId() const { return Running() ? FPid : 0; }

private:
    void Reap();
    void Release();

    int FPidfd = -1;
    long FPid = 0;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

} // namespace orlavec
