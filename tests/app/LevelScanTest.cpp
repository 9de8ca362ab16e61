#include "audio/convert/LevelScan.h"

#include "../core/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace orlavec;

namespace {

constexpr std::size_t kBuffer = 4408;
// Far more stretches than may be measured ahead, so that the helpers wait for the caller.
constexpr std::size_t kBuffers =
    TLevelScan::kStretchBuffers * (TLevelScan::kStretchesAhead * 2 + 3);

// A sum of the bytes, which any lost, doubled or shifted byte changes.
std::int32_t Sum(const std::uint8_t* samples, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum = sum * 31 + samples[i];
    }
    return static_cast<std::int32_t>(sum);
}

class LevelScanTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }

    // `header` bytes of something else, then `bytes` random samples.
    void Write(std::size_t header, std::size_t bytes) {
        Samples.resize(bytes);
        std::mt19937 random(7);
        for (auto& b : Samples) {
            b = static_cast<std::uint8_t>(random());
        }
        const std::string path = Folder.Path("samples");
        test::WriteBytes(path,
                         std::string(header, 'h') + std::string(Samples.begin(), Samples.end()));
        Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(Fd, 0);
    }

    std::vector<std::int32_t> Expected(std::size_t bytes) const {
        std::vector<std::int32_t> levels;
        for (std::size_t at = 0; at + kBuffer <= bytes; at += kBuffer) {
            levels.push_back(Sum(Samples.data() + at, kBuffer));
        }
        return levels;
    }

    test::TTempFolder Folder;
    int Fd = -1;
    std::vector<std::uint8_t> Samples;
};

class LevelScanHelpers : public LevelScanTest, public ::testing::WithParamInterface<unsigned> {};

// Every buffer's level in order, whoever measured it, and the partial buffer at the end counted
// in the length. The caller pauses now and then, so that the helpers get ahead of it and wait.
TEST_P(LevelScanHelpers, HandsOutEveryLevelInOrder) {
    const std::size_t bytes = kBuffers * kBuffer + 1234;
    Write(44, bytes);
    TLevelScan scan(Fd, 44, bytes, kBuffer, Sum, GetParam());
    std::vector<std::int32_t> levels;
    std::int32_t level = 0;
    TLevelScan::TNext next;
    while ((next = scan.Next(level)) == TLevelScan::TNext::Level) {
        levels.push_back(level);
        if (levels.size() % 400 == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_EQ(next, TLevelScan::TNext::End);
    EXPECT_EQ(levels, Expected(bytes));
    EXPECT_EQ(scan.Bytes(), bytes);
    EXPECT_EQ(scan.Next(level), TLevelScan::TNext::End);
}

INSTANTIATE_TEST_SUITE_P(Helpers, LevelScanHelpers, ::testing::Values(0U, 1U, 3U));

// A file that holds less than its header says ends where it ends.
TEST_F(LevelScanTest, AShorterFileEndsWhereItEnds) {
    const std::size_t held = 100 * kBuffer + kBuffer / 2;
    Write(0, held);
    TLevelScan scan(Fd, 0, kBuffers * kBuffer, kBuffer, Sum, 1);
    std::vector<std::int32_t> levels;
    std::int32_t level = 0;
    while (scan.Next(level) == TLevelScan::TNext::Level) {
        levels.push_back(level);
    }
    EXPECT_EQ(levels, Expected(held));
    EXPECT_EQ(scan.Bytes(), held);
}

TEST_F(LevelScanTest, AReadErrorIsSaid) {
    Fd = ::open(Folder.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    TLevelScan scan(Fd, 0, kBuffers * kBuffer, kBuffer, Sum, 1);
    std::int32_t level = 0;
    EXPECT_EQ(scan.Next(level), TLevelScan::TNext::Failed);
    EXPECT_EQ(scan.ErrorText(), "Reading failed: Is a directory");
    EXPECT_EQ(scan.Next(level), TLevelScan::TNext::Failed);
}

// A caller that stops early (the output closed) leaves no helper behind waiting for it.
TEST_F(LevelScanTest, StopsWhenTheCallerStopsEarly) {
    const std::size_t bytes = kBuffers * kBuffer;
    Write(0, bytes);
    auto scan = std::make_unique<TLevelScan>(Fd, 0, bytes, kBuffer, Sum, 2);
    std::int32_t level = 0;
    ASSERT_EQ(scan->Next(level), TLevelScan::TNext::Level);
    EXPECT_EQ(level, Expected(kBuffer).front());
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the helpers fill the window
    scan.reset();
}

} // namespace
