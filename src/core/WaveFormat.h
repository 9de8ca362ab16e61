#pragma once

#include <bit>
#include <cstdint>

// The capture format and buffer header records that the wave input and the level
// measurement share. Their byte layout is that of the wave-in interface they come from.
namespace orlavec {

static_assert(std::endian::native == std::endian::little,
              "the format block is a little-endian byte layout");

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
struct WAVEFORMATEX {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};

// 129 bytes: the format, then 111 bytes that nothing writes and that stay zero.
struct TWaveFormatBlock {
    WAVEFORMATEX Format;
    std::uint8_t Extra[111];
};
#pragma pack(pop)

static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(TWaveFormatBlock) == 129);

// The format the component starts with, before its owner writes its own.
TWaveFormatBlock DefaultWaveFormat();

// PCM of the given rate, channels and width, with block align and byte rate derived.
TWaveFormatBlock PcmWaveFormat(std::uint32_t samplesPerSec, std::uint16_t channels,
                               std::uint16_t bitsPerSample);

// Flags kept by the device in WAVEHDR::dwFlags.
constexpr std::uint32_t WHDR_DONE = 0x01;
constexpr std::uint32_t WHDR_PREPARED = 0x02;
constexpr std::uint32_t WHDR_INQUEUE = 0x10;

struct WAVEHDR {
    std::uint8_t* lpData;
    std::uint32_t dwBufferLength;
    std::uint32_t dwBytesRecorded;
    std::uintptr_t dwUser;
    std::uint32_t dwFlags;
    std::uint32_t dwLoops;
    WAVEHDR* lpNext;
    std::uintptr_t reserved;
};
using PWaveHdr = WAVEHDR*;

} // namespace orlavec
