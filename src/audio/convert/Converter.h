#pragma once

#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlavec {

// Turns a recording that libsndfile reads into the capture format, block after block.
class TConverter {
public:
    virtual ~TConverter() = default;
    // Starts converting `file`, which libsndfile opened on `fd` from byte `start` on, and
    // which is the converter's from now on (closing it closes `fd`). `name` is said in
    // messages. False with `error` set when it cannot be converted.
    virtual bool Start(SNDFILE* file, const SF_INFO& info, int fd, std::int64_t start,
                       const std::string& name, std::string& error) = 0;
    // The next samples of the capture format, in order, into `block`; empty at the end. False
    // with `error` set when decoding or resampling failed.
    virtual bool Next(std::vector<std::uint8_t>& block, std::string& error) = 0;
};

// Makes a converter, or says in `error` why it cannot.
using TConverterFactory = std::function<std::unique_ptr<TConverter>(std::string& error)>;

} // namespace orlavec

extern "C" {
// In orlavec-convert.so: a new TCaptureConverter, for its caller to delete.
__attribute__((visibility("default"))) orlavec::TConverter* OrlavecNewConverter();
}
