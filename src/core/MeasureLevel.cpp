#include "core/MeasureLevel.h"

#include <algorithm>
#include <cstdlib>

namespace orlavec {

namespace {

// num / den rounded to the nearest integer, halves to the even neighbour (den > 0).
std::int64_t DivRoundHalfEven(std::int64_t num, std::int64_t den) {
    std::int64_t q = num / den;
    std::int64_t r = num % den;
    if (r < 0) { // floor division
        r += den;
        --q;
    }
    if (2 * r > den || (2 * r == den && (q & 1) != 0)) {
        ++q;
    }
    return q;
}

} // namespace

std::int32_t MeasureLevel(TWaveFormatBlock format, const WAVEHDR* header, std::uint16_t maxValue) {
    if (header == nullptr || header->lpData == nullptr) {
        return 0;
    }
    const WAVEFORMATEX& f = format.Format;
    if (f.wFormatTag != WAVE_FORMAT_PCM) {
        return 0;
    }
    const bool eightBit = f.wBitsPerSample == 8;
    if (!eightBit && f.wBitsPerSample != 16) {
        return 0;
    }
    const std::uint32_t length = header->dwBufferLength;
    // The count is a 32-bit signed product, divided with truncation toward zero.
    const auto product = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(length) * f.nBlockAlign));
    std::int64_t n = product / 8;
    if (n < 1) {
        return 0;
    }
    // Wide formats would put the later positions past the buffer; those are not read.
    const std::int64_t inside = eightBit ? (static_cast<std::int64_t>(length) + 1) / 2
                                         : (length >= 2 ? (length - 2) / 4 + 1 : 0);
    n = std::min(n, inside);

    // Rounding is monotonic, so the largest magnitude comes from the largest or the
    // smallest sample: one min/max pass and two divisions give the same result as scaling
    // every sample.
    const std::uint8_t* data = header->lpData;
    std::int64_t low = 0;
    std::int64_t high = 0;
    if (eightBit) {
        std::uint8_t lo = 255;
        std::uint8_t hi = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            const std::uint8_t b = data[2 * i];
            lo = std::min(lo, b);
            hi = std::max(hi, b);
        }
        low = DivRoundHalfEven((static_cast<std::int64_t>(lo) - 127) * maxValue, 127);
        high = DivRoundHalfEven((static_cast<std::int64_t>(hi) - 127) * maxValue, 127);
    } else {
        std::int16_t lo = 32767;
        std::int16_t hi = -32768;
        for (std::int64_t i = 0; i < n; ++i) {
            const auto u = static_cast<std::uint16_t>(data[4 * i] | (data[4 * i + 1] << 8));
            const auto sample = static_cast<std::int16_t>(u);
            lo = std::min(lo, sample);
            hi = std::max(hi, sample);
        }
        low = DivRoundHalfEven(static_cast<std::int64_t>(lo) * maxValue, 32768);
        high = DivRoundHalfEven(static_cast<std::int64_t>(hi) * maxValue, 32768);
    }
    const std::int64_t level = std::max(low < 0 ? -low : low, high < 0 ? -high : high);
    return static_cast<std::int32_t>(level);
}

} // namespace orlavec
