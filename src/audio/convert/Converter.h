#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlavec {

// Reads a recording that libsndfile reads, in the capture format, block after block: apart
// from the reader of recordings, so that a replay of a file in the capture format starts
// without libsndfile and the libraries it brings.
class TConverter {
public:
    virtual ~TConverter() = default;
    // Starts reading the recording open on `fd` from byte `start` on (standard input need not
    // be at the start of its file); the descriptor is the converter's from now on. `name` is
    // said in messages. False with `error` set when it cannot be read as audio.
    virtual bool Open(int fd, std::int64_t start, const std::string& name, std::string& error) = 0;
    // The next samples of the capture format, in order, into `block`; empty at the end. False
    // with `error` set when reading, decoding or resampling failed.
    virtual bool Next(std::vector<std::uint8_t>& block, std::string& error) = 0;
    // Whether the recording is in the capture format already, and comes out as it is stored.
    virtual bool PassThrough() const = 0;
};

// Makes a converter, or says in `error` why it cannot.
using TConverterFactory = std::function<std::unique_ptr<TConverter>(std::string& error)>;

} // namespace orlavec

extern "C" {
// In orlavec-convert.so: a new converter, for its caller to delete.
__attribute__((visibility("default"))) orlavec::TConverter* OrlavecNewConverter();
}
