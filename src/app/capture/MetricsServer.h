// TMetricsServer: the headless monitor's Prometheus endpoint, and the loader of its module.
#pragma once

#include "core/ListenAddress.h"
#include "core/MetricsText.h"

#include <functional>
#include <memory>
#include <string>

namespace orlavec {

// The monitor's Prometheus endpoint: GET (or HEAD) /metrics and nothing else, served from a
// thread of its own. It lives in the module orlavec-metrics.so, loaded only by a monitor
// that serves metrics: the HTTP library brings GnuTLS and its company along, 2.4 MB of
// memory that no other monitor needs.
class TMetricsServer {
public:
    // At most this many clients at once; more are closed as they come.
    static constexpr unsigned kConnectionLimit = 32;
    // Seconds of silence after which a client is dropped.
    static constexpr unsigned kIdleTimeout = 10;
    // Bytes a client's request line and headers may take.
    static constexpr std::size_t kRequestMemory = 16 * 1024;

    virtual ~TMetricsServer() = default;

    // `change` runs under the lock that a scrape holds only to copy the values, so neither
    // waits for the other longer than that copy.
    virtual void Update(const std::function<void(TMetricsValues&)>& change) = 0;
};

// Loads the module beside the one calling, and listens at `address` at once. Null, with
// `error` set to one line, when it cannot.
std::unique_ptr<TMetricsServer> StartMetricsServer(const TListenAddress& address,
                                                   const std::string& input, std::string& error);

using TStartMetricsFunction = TMetricsServer* (*)(const TListenAddress& address,
                                                  const std::string& input, std::string& error);

} // namespace orlavec

extern "C" {
// In orlavec-metrics.so.
__attribute__((visibility("default"))) orlavec::TMetricsServer*
OrlavecStartMetrics(const orlavec::TListenAddress& address, const std::string& input,
                    std::string& error);
}
