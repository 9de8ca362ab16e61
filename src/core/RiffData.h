#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orlavec {

// The fields of a "fmt " chunk that say how the samples are stored.
struct TRiffFormat {
    std::uint16_t Tag; // 1: integer PCM
    std::uint16_t Channels;
    std::uint32_t SamplesPerSec;
    std::uint16_t BlockAlign;
    std::uint16_t BitsPerSample;
};

// Where the samples of a RIFF WAVE file lie: the body of its "data" chunk, as the chunk
// headers declare it (the file may hold less), and the "fmt " chunk that comes before it, if
// one of at least its 16 bytes does.
struct TRiffData {
    std::uint64_t Offset;
    std::uint32_t Length;
    std::optional<TRiffFormat> Format;
};

// Nothing when the file is not a RIFF WAVE file or has no "data" chunk.
std::optional<TRiffData> FindRiffData(const std::string& path);
// The same for an open file, read at explicit offsets: its file position does not move.
std::optional<TRiffData> FindRiffData(int fd);

} // namespace orlavec
