#include "platform/StandardStreams.h"

#include "core/Utf8Text.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace orlavec {

namespace {

void IgnoreSignal(int) {}

} // namespace

void PrintError(const std::string& text) {
    std::fprintf(stderr, "orlavec: %s\n", ValidUtf8(text).c_str());
    std::fflush(stderr);
}

void OpenMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number is this one, since the ones below it are open.
            const int opened = ::open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) {
                ::close(opened);
            }
        }
    }
}

void SurviveClosedPipes() {
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, the handler could make an interrupted blocking call fail with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

void TLogOutput::WriteLine(const std::string& line) {
    const bool written = std::fputs(line.c_str(), stdout) >= 0 && std::fputc('\n', stdout) != EOF &&
                         std::fflush(stdout) == 0;
    if (written) {
        return;
    }
    const int error = errno;
    // A disk that has room again takes the next lines.
    std::clearerr(stdout);
    if (!FLost) {
        FLost = true;
        PrintError(std::string("Cannot write the log: ") + std::strerror(error));
    }
}

} // namespace orlavec
