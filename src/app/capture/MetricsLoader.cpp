#include "app/capture/MetricsServer.h"

#include <dlfcn.h>

namespace orlavec {

std::unique_ptr<TMetricsServer> StartMetricsServer(const TListenAddress& address,
                                                   const std::string& input, std::string& error) {
    // The modules are installed side by side, in the build tree as well as after install.
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&StartMetricsServer), &self) == 0 ||
        self.dli_fname == nullptr) {
        error = "Cannot find the folder of the program's modules.";
        return nullptr;
    }
    std::string path = self.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "orlavec-metrics.so";
    // It stays loaded until the process ends, as the other modules do.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto start =
        handle == nullptr
            ? nullptr
            : reinterpret_cast<TStartMetricsFunction>(::dlsym(handle, "OrlavecStartMetrics"));
    if (start == nullptr) {
        const char* why = ::dlerror();
        error = "Cannot load " + path + (why != nullptr ? std::string(": ") + why : std::string());
        return nullptr;
    }
    return std::unique_ptr<TMetricsServer>(start(address, input, error));
}

} // namespace orlavec
