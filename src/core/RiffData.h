#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orlavec {

// Where the samples of a RIFF WAVE file lie: the body of its "data" chunk, as the chunk
// headers declare it (the file may hold less).
struct TRiffData {
    std::uint64_t Offset;
    std::uint32_t Length;
};

// Nothing when the file is not a RIFF WAVE file or has no "data" chunk.
std::optional<TRiffData> FindRiffData(const std::string& path);
// The same for an open file, read at explicit offsets: its file position does not move.
std::optional<TRiffData> FindRiffData(int fd);

} // namespace orlavec
