#include "core/RiffData.h"

#include <cstring>
#include <fstream>

namespace orlavec {

namespace {

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

std::optional<TRiffData> FindRiffData(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    std::uint64_t offset = 12;
    unsigned char chunk[8];
    while (in.seekg(static_cast<std::streamoff>(offset)) &&
           in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
        const std::uint32_t length = Le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            return TRiffData{offset + 8, length};
        }
        offset += 8 + static_cast<std::uint64_t>(length) + (length & 1u);
    }
    return std::nullopt;
}

} // namespace orlavec
