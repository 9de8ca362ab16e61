// TWatchedChild: a program started as this process's own child and known by a pidfd.
#include "platform/WatchedChild.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orlavec {

namespace {

// The system calls themselves: the C library's wrappers are not declared for C++ everywhere.
int PidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void PidfdSendSignal(int pidfd, int signal) {
    ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

} // namespace

TWatchedChild::TWatchedChild(QObject* parent) : QObject(parent) {}

TWatchedChild::~TWatchedChild() {
    Release();
}

bool TWatchedChild::Start(const QString& program, const QStringList& arguments) {
    Release();
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> words{path};
    for (const QString& argument : arguments) {
        words.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Its own session, so that a signal meant for this program's terminal does not reach it,
    // and the signals this program handles or ignores back at their defaults.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
        sigaddset(&defaults, s);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        return false;
    }
    // Until it is reaped, the number is still this child's: the pidfd cannot name another.
    FPidfd = PidfdOpen(pid);
    if (FPidfd < 0) {
        // A system without pidfds: the child is only reaped, never signalled, since its number
        // alone could name another process by then.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    ::fcntl(FPidfd, F_SETFD, FD_CLOEXEC);
    FPid = pid;
    FNotifier = std::make_unique<QSocketNotifier>(FPidfd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TWatchedChild::Reap);
    return true;
}

void TWatchedChild::Signal(int signal) {
    if (FPidfd >= 0) {
        PidfdSendSignal(FPidfd, signal);
    }
}

void TWatchedChild::Reap() {
    siginfo_t info{};
    const int result = ::waitid(P_PIDFD, static_cast<id_t>(FPidfd), &info, WEXITED | WNOHANG);
    if ((result == 0 && info.si_pid == 0) || (result != 0 && errno != ECHILD)) {
        return; // not ended after all
    }
    FNotifier.reset();
    ::close(FPidfd);
    FPidfd = -1;
    FPid = 0;
}

void TWatchedChild::Release() {
    FNotifier.reset();
    if (FPidfd >= 0) {
        ::close(FPidfd);
        FPidfd = -1;
    }
    FPid = 0;
}

} // namespace orlavec
