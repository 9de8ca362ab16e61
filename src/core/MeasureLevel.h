#pragma once

#include "core/WaveFormat.h"

#include <cstdint>

namespace orlavec {

// Peak level of one filled capture buffer, scaled so that full scale reads as maxValue.
// Only PCM of 8 or 16 bits is measured; anything else reads 0. Never reads past
// dwBufferLength bytes from lpData.
std::int32_t MeasureLevel(TWaveFormatBlock format, const WAVEHDR* header, std::uint16_t maxValue);

} // namespace orlavec
