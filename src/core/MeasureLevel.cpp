#include "core/MeasureLevel.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace orlavec {

namespace {

// Rounding halves to even is symmetric about zero, so the magnitude of a rounded sample is
// its rounded magnitude; and it is monotonic, so the loudest sample is the smallest or the
// largest one. A min/max pass over the buffer and one division give the same result as
// scaling every sample.
std::int64_t Scaled(std::int64_t magnitude, std::uint16_t maxValue, std::int64_t fullScale) {
    const std::int64_t num = magnitude * maxValue;
    std::int64_t q = num / fullScale;
    const std::int64_t r = num % fullScale;
    if (2 * r > fullScale || (2 * r == fullScale && (q & 1) != 0)) {
        ++q;
    }
    return q;
}

template <typename T> struct TRange {
    T Low;
    T High;
};

// The smallest and the largest of `count` samples of type T at `data` (std::uint8_t, or a
// native-endian std::int16_t), `start` included. The measurement runs for every buffer, live
// and in replay, and reads all of it, so the pass keeps two independent accumulators of
// `VectorBytes` bytes each, which become SIMD min/max instructions of the width the calling
// kernel is compiled for. A last partial vector is read as the full vector that ends the
// buffer: samples read twice change neither extreme.
template <typename T, std::size_t VectorBytes>
[[gnu::always_inline]] inline TRange<T> MinMax(const std::uint8_t* data, std::size_t count,
                                               T start) {
    TRange<T> range{start, start};
    using V [[gnu::vector_size(VectorBytes)]] = T;
    constexpr std::size_t kLanes = VectorBytes / sizeof(T);
    if (count < kLanes) {
        for (std::size_t i = 0; i < count; ++i) {
            T s;
            std::memcpy(&s, data + i * sizeof(T), sizeof(T));
            range.Low = std::min(range.Low, s);
            range.High = std::max(range.High, s);
        }
        return range;
    }
    V lo0 = V{} + start;
    V lo1 = lo0;
    V hi0 = lo0;
    V hi1 = lo0;
    std::size_t i = 0;
    for (; i + 2 * kLanes <= count; i += 2 * kLanes) {
        V a;
        V b;
        std::memcpy(&a, data + i * sizeof(T), VectorBytes);
        std::memcpy(&b, data + (i + kLanes) * sizeof(T), VectorBytes);
        lo0 = a < lo0 ? a : lo0;
        hi0 = a > hi0 ? a : hi0;
        lo1 = b < lo1 ? b : lo1;
        hi1 = b > hi1 ? b : hi1;
    }
    if (i + kLanes <= count) {
        V a;
        std::memcpy(&a, data + i * sizeof(T), VectorBytes);
        lo0 = a < lo0 ? a : lo0;
        hi0 = a > hi0 ? a : hi0;
        i += kLanes;
    }
    if (i < count) {
        V b;
        std::memcpy(&b, data + (count - kLanes) * sizeof(T), VectorBytes);
        lo1 = b < lo1 ? b : lo1;
        hi1 = b > hi1 ? b : hi1;
    }
    lo0 = lo1 < lo0 ? lo1 : lo0;
    hi0 = hi1 > hi0 ? hi1 : hi0;
    for (std::size_t j = 0; j < kLanes; ++j) {
        range.Low = std::min<T>(range.Low, lo0[j]);
        range.High = std::max<T>(range.High, hi0[j]);
    }
    return range;
}

// The largest |b - 128| of `count` bytes.
template <std::size_t VectorBytes>
[[gnu::always_inline]] inline std::int64_t Peak8(const std::uint8_t* data, std::size_t count) {
    const TRange<std::uint8_t> r = MinMax<std::uint8_t, VectorBytes>(data, count, 128);
    return std::max(128 - static_cast<std::int64_t>(r.Low),
                    static_cast<std::int64_t>(r.High) - 128);
}

// The largest |s| of `count` little-endian 16-bit samples.
template <std::size_t VectorBytes>
[[gnu::always_inline]] inline std::int64_t Peak16(const std::uint8_t* data, std::size_t count) {
    TRange<std::int16_t> r{0, 0};
    if constexpr (std::endian::native == std::endian::little) {
        r = MinMax<std::int16_t, VectorBytes>(data, count, 0);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const auto s = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
            r.Low = std::min(r.Low, s);
            r.High = std::max(r.High, s);
        }
    }
    return std::max(-static_cast<std::int64_t>(r.Low), static_cast<std::int64_t>(r.High));
}

using TPeak = std::int64_t (*)(const std::uint8_t*, std::size_t);
struct TKernels {
    TPeak Of8Bit;
    TPeak Of16Bit;
};

std::int64_t Peak8Base(const std::uint8_t* d, std::size_t n) {
    return Peak8<16>(d, n);
}
std::int64_t Peak16Base(const std::uint8_t* d, std::size_t n) {
    return Peak16<16>(d, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Wider registers where the processor has them, chosen once at the first measurement.
[[gnu::target("avx2")]] std::int64_t Peak8Avx2(const std::uint8_t* d, std::size_t n) {
    return Peak8<32>(d, n);
}
[[gnu::target("avx2")]] std::int64_t Peak16Avx2(const std::uint8_t* d, std::size_t n) {
    return Peak16<32>(d, n);
}
TKernels SelectKernels() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return {Peak8Avx2, Peak16Avx2};
    }
    return {Peak8Base, Peak16Base};
}
#else
TKernels SelectKernels() {
    return {Peak8Base, Peak16Base};
}
#endif

} // namespace

std::int32_t MeasureLevel(TWaveFormatBlock format, const WAVEHDR* header, std::uint16_t maxValue) {
    if (header == nullptr || header->lpData == nullptr) {
        return 0;
    }
    const WAVEFORMATEX& f = format.Format;
    if (f.wFormatTag != WAVE_FORMAT_PCM) {
        return 0;
    }
    static const TKernels kernels = SelectKernels();
    const std::size_t length = header->dwBufferLength;
    std::int64_t level = 0;
    if (f.wBitsPerSample == 8) {
        level = Scaled(kernels.Of8Bit(header->lpData, length), maxValue, 128);
    } else if (f.wBitsPerSample == 16) {
        // Whole samples only: an odd last byte is half a sample.
        level = Scaled(kernels.Of16Bit(header->lpData, length / 2), maxValue, 32768);
    }
    return static_cast<std::int32_t>(level);
}

} // namespace orlavec
