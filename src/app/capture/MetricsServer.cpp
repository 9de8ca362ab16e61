#include "app/capture/MetricsServer.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string_view>

using namespace orlavec;

namespace {

constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

MHD_Result Reply(MHD_Connection* connection, unsigned status, std::string_view body,
                 const char* contentType = "text/plain; charset=utf-8") {
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    }
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

class TMicroHttpdServer final : public TMetricsServer {
public:
    explicit TMicroHttpdServer(std::string input) : FInput(std::move(input)) {}
    ~TMicroHttpdServer() override {
        if (FDaemon != nullptr) {
            MHD_stop_daemon(FDaemon);
        }
    }
    TMicroHttpdServer(const TMicroHttpdServer&) = delete;
    TMicroHttpdServer& operator=(const TMicroHttpdServer&) = delete;

    bool Start(const TListenAddress& address, std::string& error);

    void Update(const std::function<void(TMetricsValues&)>& change) override {
        const std::lock_guard lock(FMutex);
        change(FValues);
    }

    // The body of a scrape, as of now.
    std::string Text() const {
        TMetricsValues values;
        {
            const std::lock_guard lock(FMutex);
            values = FValues;
        }
        return MetricsText(ORLAVEC_VERSION, FInput, values);
    }

private:
    const std::string FInput;
    mutable std::mutex FMutex;
    TMetricsValues FValues;
    MHD_Daemon* FDaemon = nullptr;
};

// Runs on the server's thread. Every request is answered as soon as its head has arrived:
// none of them is wanted, so a body is never read.
MHD_Result Answer(void* server, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char*, size_t*, void**) {
    if (std::string_view(url) != "/metrics") {
        return Reply(connection, MHD_HTTP_NOT_FOUND, "Not found: the metrics are at /metrics.\n");
    }
    const std::string_view verb(method);
    if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
        return Reply(connection, MHD_HTTP_METHOD_NOT_ALLOWED,
                     "Only GET and HEAD are served here.\n");
    }
    return Reply(connection, MHD_HTTP_OK, static_cast<const TMicroHttpdServer*>(server)->Text(),
                 kContentType);
}

std::string ErrorText(const TListenAddress& address, int error) {
    return "Cannot serve metrics at " + ListenAddressText(address) + ": " + std::strerror(error);
}

// A socket of our own rather than one libmicrohttpd opens: its error says why it failed,
// and it must not leak into the programs that events launch, or a launched program that
// outlives the monitor would keep the port from its next start.
int Listen(const TListenAddress& address, std::string& error) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.IPv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.Port);
        ::inet_pton(AF_INET6, address.Host.c_str(), &in6->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(address.Port);
        ::inet_pton(AF_INET, address.Host.c_str(), &in4->sin_addr);
        length = sizeof(sockaddr_in);
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = ErrorText(address, errno);
        return -1;
    }
    // A restart right after a stop finds the old connections in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        error = ErrorText(address, errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool TMicroHttpdServer::Start(const TListenAddress& address, std::string& error) {
    const int fd = Listen(address, error);
    if (fd < 0) {
        return false;
    }
    // The server's thread inherits this mask: SIGINT and SIGTERM stay with the capture
    // thread, which handles them.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    // No MHD_USE_ERROR_LOG: what clients do wrong is no news for the monitor's log.
    FDaemon = MHD_start_daemon(MHD_USE_AUTO_INTERNAL_THREAD | (address.IPv6 ? MHD_USE_IPv6 : 0), 0,
                               nullptr, nullptr, &Answer, this, MHD_OPTION_LISTEN_SOCKET, fd,
                               MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit,
                               MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeout,
                               MHD_OPTION_CONNECTION_MEMORY_LIMIT, kRequestMemory, MHD_OPTION_END);
    const int startError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (FDaemon == nullptr) {
        error = ErrorText(address, startError);
        // Some of libmicrohttpd's failures close the socket it was given, others do not.
        if (::fcntl(fd, F_GETFD) != -1) {
            ::close(fd);
        }
        return false;
    }
    return true;
}

} // namespace

TMetricsServer* OrlavecStartMetrics(const TListenAddress& address, const std::string& input,
                                    std::string& error) {
    auto server = std::make_unique<TMicroHttpdServer>(input);
    return server->Start(address, error) ? server.release() : nullptr;
}
