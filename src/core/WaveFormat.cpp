/*
 * Builds the PCM format blocks that describe captured audio, either the fixed starting format or
 * one for a given rate, channel count and sample width.
 */
#include "core/WaveFormat.h"

namespace orlavec {

TWaveFormatBlock DefaultWaveFormat() {
    TWaveFormatBlock block{};
    block.Format.wFormatTag = WAVE_FORMAT_PCM;
    block.Format.nChannels = 1;
    block.Format.nSamplesPerSec = 11025;
    block.Format.nAvgBytesPerSec = 11025;
    block.Format.nBlockAlign = 1;
    block.Format.wBitsPerSample = 8;
    block.Format.cbSize = 18;
    return block;
}

TWaveFormatBlock PcmWaveFormat(std::uint32_t samplesPerSec, std::uint16_t channels,
                               std::uint16_t bitsPerSample) {
    TWaveFormatBlock block{};
    block.Format.wFormatTag = WAVE_FORMAT_PCM;
    block.Format.nChannels = channels;
    block.Format.nSamplesPerSec = samplesPerSec;
    block.Format.wBitsPerSample = bitsPerSample;
    // Set before the byte rate, which is computed from it: 2 channels of 16 bits make 4 bytes per
    // frame, and 44100 frames per second then make 176400 bytes.
    block.Format.nBlockAlign = static_cast<std::uint16_t>(channels * bitsPerSample / 8);
    block.Format.nAvgBytesPerSec = samplesPerSec * block.Format.nBlockAlign;
    block.Format.cbSize = 18;
    return block;
}

} // namespace orlavec
