#pragma once

#include "core/WaveFormat.h"

#include <cstdint>

namespace orlavec {

// Peak level of one filled capture buffer: the loudest sample, scaled so that full scale
// reads as maxValue and digital silence as 0. An 8-bit byte b reads
// |round((b - 128) * maxValue / 128)|, a 16-bit sample s |round(s * maxValue / 32768)|, halves
// to even. Every whole sample of every channel in the dwBufferLength bytes from lpData counts
// and nothing past them is read. Only PCM of 8 or 16 bits is measured; anything else reads 0.
std::int32_t MeasureLevel(TWaveFormatBlock format, const WAVEHDR* header, std::uint16_t maxValue);

} // namespace orlavec
