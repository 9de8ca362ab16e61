#pragma once

#include "core/ListenAddress.h"
#include "core/MetricsText.h"

#include <memory>
#include <mutex>
#include <string>

struct MHD_Daemon;

namespace orlavec {

// The monitor's Prometheus endpoint: GET (or HEAD) /metrics and nothing else, served by
// libmicrohttpd from a thread of its own. Capture only ever copies a few numbers in under a
// mutex that a scrape holds just as long, so a slow or hostile client cannot hold it up.
class TMetricsServer final {
public:
    // At most this many clients at once; more are closed as they come.
    static constexpr unsigned kConnectionLimit = 32;
    // Seconds of silence after which a client is dropped.
    static constexpr unsigned kIdleTimeout = 10;
    // Bytes a client's request line and headers may take.
    static constexpr std::size_t kRequestMemory = 16 * 1024;

    // Listens at `address` at once. Null, with `error` set to one line, when it cannot.
    static std::unique_ptr<TMetricsServer> Start(const TListenAddress& address, std::string input,
                                                 std::string& error);
    ~TMetricsServer();
    TMetricsServer(const TMetricsServer&) = delete;
    TMetricsServer& operator=(const TMetricsServer&) = delete;

    template <class F> void Update(F&& change) {
        const std::lock_guard lock(FMutex);
        change(FValues);
    }

    // The body of a scrape, as of now.
    std::string Text() const;

private:
    explicit TMetricsServer(std::string input) : FInput(std::move(input)) {}

    struct TDaemonStop {
        void operator()(MHD_Daemon* daemon) const;
    };

    const std::string FInput;
    mutable std::mutex FMutex;
    TMetricsValues FValues;
    std::unique_ptr<MHD_Daemon, TDaemonStop> FDaemon;
};

} // namespace orlavec
