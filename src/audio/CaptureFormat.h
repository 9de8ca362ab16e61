// The capture format of the program: what the window and the headless monitor capture in, and
// what a replay converts a recording to.
#pragma once

#include "core/WaveFormat.h"

#include <cstdint>

namespace orlavec {

// 8-bit mono at 44,100 Hz: block align 1, one byte per sample.
constexpr std::uint32_t kCaptureRate = 44100;
constexpr std::uint16_t kCaptureChannels = 1;
constexpr std::uint16_t kCaptureBits = 8;
// Buffers of 551 × 8 bytes, about 100 ms each.
constexpr std::int32_t kCaptureBufferBytes = (kCaptureChannels * kCaptureRate) / 80 * 8;
static_assert(kCaptureBufferBytes == 4408);

inline TWaveFormatBlock CaptureWaveFormat() {
    return PcmWaveFormat(kCaptureRate, kCaptureChannels, kCaptureBits);
}

} // namespace orlavec
