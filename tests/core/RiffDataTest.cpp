#include "core/RiffData.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace orlavec;

namespace {

std::string Le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

std::string Chunk(const std::string& id, const std::string& body) {
    return id + Le32(static_cast<std::uint32_t>(body.size())) + body +
           (body.size() % 2 != 0 ? std::string(1, '\0') : std::string());
}

// PCM, 1 channel, 44,100 Hz, 44,100 bytes a second, blocks of 1, 8 bits.
const std::string kFmt("\x01\x00\x01\x00\x44\xAC\x00\x00\x44\xAC\x00\x00\x01\x00\x08\x00", 16);

// The data chunk, and the format chunk only where it comes before it, whole.
TEST(RiffData, TheFormatBeforeTheSamplesIsRead) {
    const struct {
        std::string Chunks;
        std::uint64_t Offset;
        bool Format;
    } cases[] = {
        {Chunk("fmt ", kFmt) + Chunk("data", "abc"), 12 + 24 + 8, true},
        {Chunk("fmt ", kFmt) + Chunk("LIST", "odd") + Chunk("data", "abc"), 12 + 24 + 12 + 8, true},
        {Chunk("data", "abc") + Chunk("fmt ", kFmt), 12 + 8, false},
        {Chunk("fmt ", kFmt.substr(0, 14)) + Chunk("data", "abc"), 12 + 22 + 8, false},
    };
    const test::TTempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.Path("a.wav");
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << "RIFF" << Le32(static_cast<std::uint32_t>(4 + c.Chunks.size())) << "WAVE"
            << c.Chunks;
        const std::optional<TRiffData> data = FindRiffData(path);
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->Offset, c.Offset);
        EXPECT_EQ(data->Length, 3u);
        ASSERT_EQ(data->Format.has_value(), c.Format) << c.Offset;
        if (c.Format) {
            EXPECT_EQ(data->Format->Tag, 1);
            EXPECT_EQ(data->Format->Channels, 1);
            EXPECT_EQ(data->Format->SamplesPerSec, 44100u);
            EXPECT_EQ(data->Format->BlockAlign, 1);
            EXPECT_EQ(data->Format->BitsPerSample, 8);
        }
    }
}

} // namespace
