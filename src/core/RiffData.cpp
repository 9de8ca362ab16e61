#include "core/RiffData.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace orlavec {

namespace {

std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Le32(const unsigned char* p) {
    // Each byte is widened before its shift, as a promoted int would overflow for a top byte of
    // 128 or more.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// All `size` bytes at `offset`, or false.
bool ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            // A signal interrupted the call before it read anything; try again.
            continue;
        }
        // Zero means the end of the file, so a truncated header counts as not found.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::optional<TRiffData> FindRiffData(int fd) {
    unsigned char head[12];
    if (!ReadAt(fd, head, sizeof head, 0) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    std::uint64_t offset = 12;
    unsigned char chunk[8];
    std::optional<TRiffFormat> format;
    while (ReadAt(fd, chunk, sizeof chunk, offset)) {
        const std::uint32_t length = Le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            return TRiffData{offset + 8, length, format};
        }
        unsigned char fmt[16];
        if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= sizeof fmt &&
            ReadAt(fd, fmt, sizeof fmt, offset + 8)) {
            format = TRiffFormat{Le16(fmt), Le16(fmt + 2), Le32(fmt + 4), Le16(fmt + 12),
                                 Le16(fmt + 14)};
        }
        offset += 8 + static_cast<std::uint64_t>(length) + (length & 1u);
    }
    return std::nullopt;
}

std::optional<TRiffData> FindRiffData(const std::string& path) {
    // Close-on-exec, as every descriptor the program opens: launched programs inherit none.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<TRiffData> data = FindRiffData(fd);
    ::close(fd);
    return data;
}

} // namespace orlavec
