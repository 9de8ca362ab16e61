#include "audio/convert/CaptureConverter.h"

#include <FLAC/stream_decoder.h>
#include <sndfile.h>
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orlavec {

namespace {

constexpr int kRate = TCaptureConverter::kRate;

// Frames read from libsndfile at a time: the interleaved frames stay in the processor's
// cache while they are mixed down.
constexpr std::size_t kReadFrames = 4096;
// Frames of the recording in one block (a segment, where segments are converted apart), at
// the capture rate or above; fewer below it, so that a block resampled stays as large.
constexpr std::size_t kBlockFrames = 1 << 17;
// Resampled frames asked of the resampler at a time, so that its output room is bounded
// whatever the two rates.
constexpr std::size_t kResampledFrames = 16384;
// Silent frames after the end of a recording: more than the resampler's filter reaches, at a
// rate up to the capture rate. Its filter is as many times wider as the recording's rate is
// above the capture rate, and so is this.
constexpr std::size_t kTailFrames = 64;
// Frames that a segment is resampled from before its start and after its end: more than the
// resampler's filter reaches (as wide again for each time the capture rate goes into the
// recording's), whole periods of its phase.
constexpr std::size_t kMarginFrames = 64;
// Segments apart only where the resampler's phase comes back to zero often enough.
constexpr std::int64_t kLongestPeriod = 8192;
// Blocks converted ahead of the one the caller takes, besides those being converted.
constexpr std::size_t kAhead = 2;

// Floats that a vector leaves as they are when it grows: every one of them is written before
// it is read, and zeroing them first costs as much again as writing them.
template <class T> struct TUninitialisedAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = TUninitialisedAllocator<U>; };
    TUninitialisedAllocator() = default;
    template <class U> TUninitialisedAllocator(const TUninitialisedAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using TFloats = std::vector<float, TUninitialisedAllocator<float>>;

struct TResamplerDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// Formats in which libsndfile finds any frame by seeking and decodes it the same as when it
// reads from the start. Its MPEG and Vorbis decoders rebuild their state on a seek from the
// packets before it, so they belong here too (the tests compare).
bool DecodesFromAnyFrame(const SF_INFO& info) {
    if (!info.seekable || info.frames <= 0 || info.frames == SF_COUNT_MAX) {
        return false;
    }
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
    case SF_FORMAT_MPEG:
        return true;
    case SF_FORMAT_OGG:
        return (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS;
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_CAF:
        break;
    default:
        return false;
    }
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return true;
    default:
        return false;
    }
}

// The mean of each frame's channels, as floats in [-1, 1]. Samples of 16 bits are scaled by
// 2^-15, as libsndfile scales them, after they are added up: a float holds the sum of up to
// 256 of them exactly, so the result is the same as adding the scaled samples. Mono and stereo
// have loops of their own, which the compiler turns into vector instructions; halving is exact.
void MixDown(const short* in, std::size_t channels, std::size_t frames, float* out) {
    if (channels == 1) {
        for (std::size_t f = 0; f < frames; ++f) {
            out[f] = static_cast<float>(in[f]) * (1.0f / 32768.0f);
        }
    } else if (channels == 2) {
        for (std::size_t f = 0; f < frames; ++f) {
            const std::int32_t sum = std::int32_t{in[2 * f]} + in[2 * f + 1];
            out[f] = static_cast<float>(sum) * (1.0f / 65536.0f);
        }
    } else {
        for (std::size_t f = 0; f < frames; ++f) {
            std::int32_t sum = 0;
            for (std::size_t c = 0; c < channels; ++c) {
                sum += in[f * channels + c];
            }
            out[f] = static_cast<float>(sum) * (1.0f / 32768.0f) / static_cast<float>(channels);
        }
    }
}
void MixDown(const float* in, std::size_t channels, std::size_t frames, float* out) {
    if (channels == 1) {
        std::copy(in, in + frames, out);
    } else if (channels == 2) {
        for (std::size_t f = 0; f < frames; ++f) {
            out[f] = (in[2 * f] + in[2 * f + 1]) * 0.5f;
        }
    } else {
        for (std::size_t f = 0; f < frames; ++f) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) {
                sum += in[f * channels + c];
            }
            out[f] = sum / static_cast<float>(channels);
        }
    }
}

// What a capture device does with a sample: float to 16 bits, rounded to the nearest (halves
// to even), then the top byte, offset to unsigned.
std::uint8_t Quantise(float v) {
    v = std::clamp(v, -1.0f, 1.0f);
    const auto s16 = static_cast<std::int32_t>(std::lrintf(v * 32767.0f));
    return static_cast<std::uint8_t>((s16 >> 8) + 128);
}

// The same for a run of samples, sixteen at a time where the processor has SSE2: its
// conversion rounds as lrintf does, and a sample that is not a number becomes -1.
void Quantise(const float* in, std::uint8_t* out, std::size_t count) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128 low = _mm_set1_ps(-1.0f);
    const __m128 high = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(32767.0f);
    const __m128i offset = _mm_set1_epi16(128);
    const auto convert = [&](const float* p) {
        const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), low), high);
        return _mm_srai_epi32(_mm_cvtps_epi32(_mm_mul_ps(v, scale)), 8);
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i a =
            _mm_add_epi16(_mm_packs_epi32(convert(in + i), convert(in + i + 4)), offset);
        const __m128i b =
            _mm_add_epi16(_mm_packs_epi32(convert(in + i + 8), convert(in + i + 12)), offset);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < count; ++i) {
        out[i] = Quantise(in[i]);
    }
}

// How many times wider the resampler's filter is, in frames of the recording, than at the
// capture rate: it goes down in rate by widening its filter.
std::size_t Widening(int rate) {
    return std::max<std::size_t>(1, (static_cast<std::size_t>(rate) + kRate - 1) / kRate);
}

// The recording read as mono floats, from any frame.
class TSource {
public:
    virtual ~TSource() = default;
    virtual bool Seek(sf_count_t frame, std::string& error) = 0;
    // Up to `count` frames into `out`; fewer only at the end of the recording.
    virtual bool Read(float* out, std::size_t count, std::size_t& got, std::string& error) = 0;
};

// The recording that libsndfile reads on descriptor `fd` from byte `start`, opened again on a
// descriptor of its own: the same file even if its name now leads elsewhere, with a position
// of its own. -1 where the system gives no such opening.
int ReopenAt(int fd, std::int64_t start) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int again = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (again < 0) {
        return -1;
    }
    if (::lseek(again, static_cast<off_t>(start), SEEK_SET) != static_cast<off_t>(start)) {
        ::close(again);
        return -1;
    }
    return again;
}

// A recording that libsndfile reads through a block of its own: its MPEG decoder asks for a
// frame's 4-byte header and then for the frame, each a system call when libsndfile reads the
// descriptor itself (600,000 calls for an hour of MP3). Position 0 is byte `start` of the
// descriptor, which it owns.
class TBufferedFile {
public:
    TBufferedFile(int fd, std::int64_t start, std::int64_t length)
        : FFd(fd), FStart(start), FLength(length) {}
    ~TBufferedFile() { ::close(FFd); }
    TBufferedFile(const TBufferedFile&) = delete;
    TBufferedFile& operator=(const TBufferedFile&) = delete;

    static SF_VIRTUAL_IO& Calls() {
        static SF_VIRTUAL_IO calls{
            [](void* self) -> sf_count_t { return Of(self).FLength; },
            [](sf_count_t offset, int whence, void* self) { return Of(self).Seek(offset, whence); },
            [](void* ptr, sf_count_t count, void* self) { return Of(self).Read(ptr, count); },
            [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
            [](void* self) -> sf_count_t { return Of(self).FPosition; },
        };
        return calls;
    }
    // The error of a read that failed, 0 if none did: libsndfile sees a failed read as the end.
    int Failed() const { return FFailed; }

private:
    static constexpr std::size_t kBlock = 1 << 16;
    static TBufferedFile& Of(void* self) { return *static_cast<TBufferedFile*>(self); }

    sf_count_t Seek(sf_count_t offset, int whence) {
        const sf_count_t base = whence == SEEK_CUR ? FPosition : whence == SEEK_END ? FLength : 0;
        if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + offset < 0) {
            return -1;
        }
        FPosition = base + offset;
        return FPosition;
    }

    sf_count_t Read(void* ptr, sf_count_t count) {
        auto* out = static_cast<std::uint8_t*>(ptr);
        sf_count_t done = 0;
        while (done < count) {
            // From the block where it holds the position.
            if (FPosition >= FBlockAt && FPosition < FBlockAt + FBlockLength) {
                const sf_count_t n = std::min(count - done, FBlockAt + FBlockLength - FPosition);
                std::memcpy(out + done, FBlock.data() + (FPosition - FBlockAt),
                            static_cast<std::size_t>(n));
                done += n;
                FPosition += n;
                continue;
            }
            // Large reads straight into the caller's memory; small ones through the block.
            const bool direct = count - done >= static_cast<sf_count_t>(kBlock);
            if (!direct && FBlock.empty()) {
                FBlock.resize(kBlock);
            }
            std::uint8_t* into = direct ? out + done : FBlock.data();
            const auto want = static_cast<std::size_t>(direct ? count - done : sf_count_t{kBlock});
            const ssize_t n = ::pread(FFd, into, want, static_cast<off_t>(FStart + FPosition));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (n < 0) {
                    FFailed = errno;
                }
                break;
            }
            if (direct) {
                done += n;
                FPosition += n;
            } else {
                FBlockAt = FPosition;
                FBlockLength = n;
            }
        }
        return done;
    }

    int FFd;
    std::int64_t FStart;
    sf_count_t FLength;
    sf_count_t FPosition = 0;
    std::vector<std::uint8_t> FBlock;
    sf_count_t FBlockAt = 0;
    sf_count_t FBlockLength = 0;
    int FFailed = 0;
};

// One libsndfile handle on the recording.
class TSndSource final : public TSource {
public:
    // Takes `file`, which libsndfile opened with `info`.
    void Adopt(SNDFILE* file, const SF_INFO& info) {
        FFile.reset(file);
        FInfo = info;
        // Samples that 16 bits hold exactly are read as integers: cheaper to convert and to
        // add up.
        switch (FInfo.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
            FIntegers = true;
            break;
        default:
            FIntegers = false;
        }
    }
    // The recording that libsndfile reads on descriptor `fd` from byte `start` (as `other`),
    // opened again and read in blocks. False where the system gives no such opening.
    bool OpenAgain(int fd, std::int64_t start, const SF_INFO& other) {
        const int again = ReopenAt(fd, start);
        struct stat st {};
        if (again < 0 || ::fstat(again, &st) != 0 || st.st_size < start) {
            if (again >= 0) {
                ::close(again);
            }
            return false;
        }
        auto buffered = std::make_unique<TBufferedFile>(again, start, st.st_size - start);
        SF_INFO info{};
        SNDFILE* file = sf_open_virtual(&TBufferedFile::Calls(), SFM_READ, &info, buffered.get());
        if (file == nullptr) {
            return false;
        }
        // Closed after the handle that reads it.
        FFile.reset();
        FBuffered = std::move(buffered);
        Adopt(file, info);
        return info.frames == other.frames && info.samplerate == other.samplerate &&
               info.channels == other.channels && info.format == other.format;
    }
    const SF_INFO& Info() const { return FInfo; }

    bool Seek(sf_count_t frame, std::string& error) override {
        if (frame != FPosition) {
            if (sf_seek(FFile.get(), frame, SEEK_SET) != frame) {
                error = std::string("Reading failed: ") + sf_strerror(FFile.get());
                return false;
            }
            FPosition = frame;
        }
        return true;
    }

    bool Read(float* out, std::size_t count, std::size_t& got, std::string& error) override {
        const auto channels = static_cast<std::size_t>(FInfo.channels);
        got = 0;
        while (got < count) {
            const auto want = static_cast<sf_count_t>(std::min(kReadFrames, count - got));
            sf_count_t n = 0;
            if (FIntegers) {
                FShorts.resize(kReadFrames * channels);
                n = sf_readf_short(FFile.get(), FShorts.data(), want);
                if (n > 0) {
                    MixDown(FShorts.data(), channels, static_cast<std::size_t>(n), out + got);
                }
            } else {
                FFloats.resize(kReadFrames * channels);
                n = sf_readf_float(FFile.get(), FFloats.data(), want);
                if (n > 0) {
                    MixDown(FFloats.data(), channels, static_cast<std::size_t>(n), out + got);
                }
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        FPosition += static_cast<sf_count_t>(got);
        if (FBuffered && FBuffered->Failed() != 0) {
            error = std::string("Reading failed: ") + std::strerror(FBuffered->Failed());
            return false;
        }
        if (sf_error(FFile.get()) != SF_ERR_NO_ERROR) {
            error = std::string("Reading failed: ") + sf_strerror(FFile.get());
            return false;
        }
        return true;
    }

private:
    // Declared first, destroyed last: the handle reads through it to the end.
    std::unique_ptr<TBufferedFile> FBuffered;
    std::unique_ptr<SNDFILE, TSndFileCloser> FFile;
    SF_INFO FInfo{};
    bool FIntegers = false;
    sf_count_t FPosition = 0;
    std::vector<short> FShorts;
    TFloats FFloats;
};

// A FLAC recording decoded by libFLAC itself, on a descriptor of its own: its frames go
// straight from libFLAC's buffers into the mix-down, without the copies libsndfile makes of
// them. Its samples become the same floats as libsndfile's (each scaled by a power of two,
// which is exact), added up in the same order, so the mix is the same to the bit. Seeking
// lands on the very frame asked for. libFLAC asks where it is and whether it is at the end
// before each read of a few kilobytes: the source keeps its own position and the length it
// found at the start, and reads with `pread`, so that a read is one system call, not four.
class TFlacSource final : public TSource {
public:
    ~TFlacSource() override {
        if (FDecoder != nullptr) {
            FLAC__stream_decoder_delete(FDecoder); // finishes it first
        }
        if (FFd >= 0) {
            ::close(FFd);
        }
    }

    // Takes `fd`, where the recording that libsndfile read as `info` starts at the current
    // position. False (and `fd` closed) where libFLAC does not read the same recording.
    bool Open(int fd, const SF_INFO& info) {
        FFd = fd;
        FStart = ::lseek(fd, 0, SEEK_CUR);
        struct stat st {};
        if (FStart < 0 || ::fstat(fd, &st) != 0 || st.st_size < FStart) {
            return false;
        }
        FLength = static_cast<FLAC__uint64>(st.st_size - FStart);
        FDecoder = FLAC__stream_decoder_new();
        if (FDecoder == nullptr ||
            FLAC__stream_decoder_init_stream(FDecoder, &ReadBytes, &SeekBytes, &TellBytes, &Length,
                                             &AtEnd, &Write, &Metadata, &Failure,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
            !FLAC__stream_decoder_process_until_end_of_metadata(FDecoder)) {
            return false;
        }
        // Up to 24 bits, a sample is a float exactly, as libsndfile reads it.
        return FFailed.empty() && FBits >= 4 && FBits <= 24 &&
               FFrames == static_cast<FLAC__uint64>(info.frames) &&
               FRate == static_cast<unsigned>(info.samplerate) &&
               FChannels == static_cast<unsigned>(info.channels);
    }

    bool Seek(sf_count_t frame, std::string& error) override {
        if (frame == FPosition) {
            return true;
        }
        FMixed.clear();
        FMixedPos = 0;
        if (!FLAC__stream_decoder_seek_absolute(FDecoder, static_cast<FLAC__uint64>(frame))) {
            FLAC__stream_decoder_flush(FDecoder);
            error = "Reading failed: cannot find frame " + std::to_string(frame);
            return false;
        }
        FPosition = frame;
        return Failed(error);
    }

    bool Read(float* out, std::size_t count, std::size_t& got, std::string& error) override {
        got = 0;
        while (got < count) {
            if (FMixedPos < FMixed.size()) {
                const std::size_t n = std::min(count - got, FMixed.size() - FMixedPos);
                std::copy_n(FMixed.data() + FMixedPos, n, out + got);
                FMixedPos += n;
                got += n;
                continue;
            }
            FMixed.clear();
            FMixedPos = 0;
            if (FLAC__stream_decoder_get_state(FDecoder) == FLAC__STREAM_DECODER_END_OF_STREAM) {
                break;
            }
            // The next frame goes straight to `out` as far as it has room, the rest aside.
            FInto = out + got;
            FRoom = count - got;
            const bool decoded = FLAC__stream_decoder_process_single(FDecoder);
            got = count - FRoom;
            FInto = nullptr;
            FRoom = 0;
            if (!decoded) {
                FailWith(FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(FDecoder)]);
            }
            if (!FFailed.empty()) {
                break;
            }
        }
        FPosition += static_cast<sf_count_t>(got);
        return Failed(error);
    }

private:
    static TFlacSource& Of(void* self) { return *static_cast<TFlacSource*>(self); }

    static FLAC__StreamDecoderReadStatus ReadBytes(const FLAC__StreamDecoder*, FLAC__byte* buffer,
                                                   std::size_t* bytes, void* self) {
        TFlacSource& s = Of(self);
        for (;;) {
            const ssize_t n =
                ::pread(s.FFd, buffer, *bytes, s.FStart + static_cast<off_t>(s.FOffset));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                s.FailWith(std::strerror(errno));
                *bytes = 0;
                return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
            }
            *bytes = static_cast<std::size_t>(n);
            s.FOffset += static_cast<FLAC__uint64>(n);
            return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                          : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        }
    }
    static FLAC__StreamDecoderSeekStatus SeekBytes(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                   void* self) {
        if (offset >
            static_cast<FLAC__uint64>(std::numeric_limits<off_t>::max() - Of(self).FStart)) {
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        }
        Of(self).FOffset = offset;
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }
    static FLAC__StreamDecoderTellStatus TellBytes(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                                   void* self) {
        *offset = Of(self).FOffset;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus Length(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                  void* self) {
        *length = Of(self).FLength;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool AtEnd(const FLAC__StreamDecoder*, void* self) {
        return Of(self).FOffset >= Of(self).FLength;
    }
    static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                         void* self) {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
            const auto& info = metadata->data.stream_info;
            Of(self).FFrames = info.total_samples;
            Of(self).FRate = info.sample_rate;
            Of(self).FChannels = info.channels;
            Of(self).FBits = info.bits_per_sample;
        }
    }
    static void Failure(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                        void* self) {
        Of(self).FailWith(FLAC__StreamDecoderErrorStatusString[status]);
    }
    // A frame's samples, mixed down to the end of what is still to be read.
    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* self) {
        TFlacSource& s = Of(self);
        const unsigned channels = frame->header.channels;
        const std::size_t count = frame->header.blocksize;
        if (channels != s.FChannels || frame->header.bits_per_sample != s.FBits) {
            s.FailWith("its frames change format");
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const float scale = 1.0f / static_cast<float>(1u << (s.FBits - 1));
        // Frames [from, to) of this one, mixed into `out`.
        const auto mix = [&](std::size_t from, std::size_t to, float* out) {
            if (channels == 1) {
                for (std::size_t i = from; i < to; ++i) {
                    *out++ = static_cast<float>(buffer[0][i]) * scale;
                }
            } else if (channels == 2) {
                for (std::size_t i = from; i < to; ++i) {
                    *out++ = (static_cast<float>(buffer[0][i]) * scale +
                              static_cast<float>(buffer[1][i]) * scale) *
                             0.5f;
                }
            } else {
                for (std::size_t i = from; i < to; ++i) {
                    float sum = 0;
                    for (unsigned c = 0; c < channels; ++c) {
                        sum += static_cast<float>(buffer[c][i]) * scale;
                    }
                    *out++ = sum / static_cast<float>(channels);
                }
            }
        };
        const std::size_t direct = std::min(count, s.FRoom);
        mix(0, direct, s.FInto);
        s.FInto += direct;
        s.FRoom -= direct;
        const std::size_t at = s.FMixed.size();
        s.FMixed.resize(at + count - direct);
        mix(direct, count, s.FMixed.data() + at);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void FailWith(const char* why) {
        if (FFailed.empty()) {
            FFailed = why;
        }
    }
    bool Failed(std::string& error) const {
        if (FFailed.empty()) {
            return true;
        }
        error = "Reading failed: " + FFailed;
        return false;
    }

    int FFd = -1;
    off_t FStart = 0;
    // Where the next read starts, from FStart, and how long the recording was when opened.
    FLAC__uint64 FOffset = 0;
    FLAC__uint64 FLength = 0;
    FLAC__StreamDecoder* FDecoder = nullptr;
    FLAC__uint64 FFrames = 0;
    unsigned FRate = 0;
    unsigned FChannels = 0;
    unsigned FBits = 0;
    sf_count_t FPosition = 0;
    // Where the frame being decoded goes, and how many of its samples fit there.
    float* FInto = nullptr;
    std::size_t FRoom = 0;
    // What did not fit, for the next read.
    TFloats FMixed;
    std::size_t FMixedPos = 0;
    std::string FFailed;
};

// A source of its own on the FLAC recording that libsndfile read as `info` on `fd` from byte
// `start`, where libFLAC reads the same samples; nothing otherwise.
std::unique_ptr<TSource> OpenFlac(int fd, std::int64_t start, const SF_INFO& info) {
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC) {
        return nullptr;
    }
    const int again = ReopenAt(fd, start);
    if (again < 0) {
        return nullptr;
    }
    auto source = std::make_unique<TFlacSource>();
    return source->Open(again, info) ? std::move(source) : nullptr;
}

} // namespace

bool SetResamplerFilter(SwrContext* resampler, int rate) {
    // A recording at up to 48 kHz holds nothing above 24 kHz: all that could fold back lies
    // between 22.05 and 24 kHz, where libswresample's default filter (32 taps) is still in its
    // transition and lets the most through. There 14 taps with a Kaiser window of beta 6 (its
    // stop band at -60 dB; 8 bits resolve 48 dB) keep sounds up to 15 kHz within 0.01 dB of
    // what the default filter gives, and those of 18 and 20 kHz within 0.6 and 1.6 dB. From
    // 48 kHz that is 16 products a sample instead of 40: a WAV replays in a fifth less time. Faster
    // recordings keep the default, whose stop band their sounds above 24 kHz need, and so do slower
    // ones, which are raised to the capture rate.
    if (rate <= kRate || rate > kShortFilterTopRate) {
        return true;
    }
    return av_opt_set_int(resampler, "filter_size", 14, 0) >= 0 &&
           av_opt_set_double(resampler, "kaiser_beta", 6.0, 0) >= 0;
}

namespace {

// One run of libswresample's filter, whose stop band lies below what 8 bits resolve, from the
// recording's rate to the capture rate. The output is appended to a vector.
class TResampler {
public:
    bool Start(int rate) {
        if (FResampler && rate == FRate) {
            // Again from the start: its stream state is cleared, its filter bank kept.
            return swr_init(FResampler.get()) >= 0;
        }
        FRate = rate;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* resampler = nullptr;
        const int made = swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, kRate, &mono,
                                             AV_SAMPLE_FMT_FLT, rate, 0, nullptr);
        FResampler.reset(resampler);
        return made >= 0 && SetResamplerFilter(resampler, rate) && swr_init(resampler) >= 0;
    }

    // A few frames in at a time, so that what comes out has bounded room.
    bool Feed(const float* in, std::size_t count, TFloats& out) {
        const std::size_t step =
            std::max<std::size_t>(1, kResampledFrames * static_cast<std::size_t>(FRate) / kRate);
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(step, count - done);
            if (!Convert(in + done, n, out)) {
                return false;
            }
            done += n;
        }
        return true;
    }

    // The end of the recording: what the resampler still holds. It keeps back up to a frame
    // of the recording's rate even then; where the length is known, silence after the end
    // brings out all of it, and the caller cuts the output to that length.
    bool Finish(bool lengthKnown, TFloats& out) {
        const std::vector<float> silence(lengthKnown ? kTailFrames * Widening(FRate) : 0, 0.0f);
        if (!Feed(silence.data(), silence.size(), out)) {
            return false;
        }
        for (;;) {
            const std::size_t before = out.size();
            if (!Convert(nullptr, 0, out)) {
                return false;
            }
            if (out.size() == before) {
                return true;
            }
        }
    }

private:
    bool Convert(const float* in, std::size_t count, TFloats& out) {
        const int room = swr_get_out_samples(FResampler.get(), static_cast<int>(count));
        if (room < 0) {
            return false;
        }
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(room) + 1);
        auto* to = reinterpret_cast<std::uint8_t*>(out.data() + at);
        const auto* from = reinterpret_cast<const std::uint8_t*>(in);
        const int done = swr_convert(FResampler.get(), &to, room + 1,
                                     in != nullptr ? &from : nullptr, static_cast<int>(count));
        out.resize(at + static_cast<std::size_t>(std::max(done, 0)));
        return done >= 0;
    }

    int FRate = 0;
    std::unique_ptr<SwrContext, TResamplerDeleter> FResampler;
};

// Blocks handed from the threads that make them to the one that takes them, in order, with
// at most `capacity` of them waiting: a thread that is ahead waits.
template <class T> class TOrderedQueue {
public:
    explicit TOrderedQueue(std::size_t capacity) : FCapacity(capacity) {}

    // False once the queue is stopped. The last block ends the queue.
    bool Put(std::size_t index, T&& item, bool last) {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return FStopped || index < FTaken + FCapacity; });
        if (FStopped) {
            return false;
        }
        FDone.emplace(index, std::move(item));
        if (last) {
            FEnd = std::min(FEnd, index + 1);
        }
        lock.unlock();
        FChanged.notify_all();
        return true;
    }

    // False at the end of the queue, or once it is stopped.
    bool Take(T& item) {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return FStopped || FTaken >= FEnd || FDone.count(FTaken) > 0; });
        if (FStopped || FTaken >= FEnd) {
            return false;
        }
        auto it = FDone.find(FTaken);
        item = std::move(it->second);
        FDone.erase(it);
        ++FTaken;
        lock.unlock();
        FChanged.notify_all();
        return true;
    }

    void Stop() {
        {
            const std::lock_guard lock(FMutex);
            FStopped = true;
        }
        FChanged.notify_all();
    }

private:
    const std::size_t FCapacity;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::map<std::size_t, T> FDone;
    std::size_t FTaken = 0;
    std::size_t FEnd = SIZE_MAX;
    bool FStopped = false;
};

struct TMonoBlock {
    TFloats Samples; // empty at the end
    std::string Error;
};
struct TByteBlock {
    std::vector<std::uint8_t> Samples;
    std::string Error;
};

// One resampler run over the whole recording, block after block, and what it gave so far.
struct TChain {
    TResampler Resampler;
    TFloats Resampled;
    std::uint64_t Produced = 0;
};

} // namespace

struct TCaptureConverter::TImpl {
    int Rate = 0;
    bool Resampled = false;
    // Frames the recording makes at the capture rate, where its length is known.
    std::uint64_t Length = UINT64_MAX;
    // Segments converted apart: their length, the frames resampled before and after each,
    // and how many there are.
    std::int64_t SegmentFrames = 0;
    std::int64_t Margin = 0;
    std::size_t Segments = 0;
    std::atomic<std::size_t> NextSegment{0};
    std::int64_t Frames = 0;
    std::size_t BlockFrames = kBlockFrames;

    // A pipe, converted in the caller's thread.
    std::unique_ptr<TSource> Source;
    TChain Chain;
    bool Ended = false;

    TOrderedQueue<TByteBlock> Out{kAhead + 2};
    TOrderedQueue<TMonoBlock> Mono{kAhead};
    std::vector<std::thread> Threads;

    ~TImpl() {
        Out.Stop();
        Mono.Stop();
        for (std::thread& t : Threads) {
            t.join();
        }
    }

    // The frames at the capture rate that come before frame `frame` of the recording; whole
    // where the resampler's phase is zero.
    std::uint64_t OutputFrames(std::int64_t frame) const {
        return static_cast<std::uint64_t>(frame) * kRate / static_cast<std::uint64_t>(Rate);
    }

    void ConvertSegments(TSource& source) {
        TResampler resampler;
        TFloats mono;
        TFloats resampled;
        for (;;) {
            const std::size_t k = NextSegment++;
            if (k >= Segments) {
                return;
            }
            TByteBlock block;
            ConvertSegment(source, resampler, k, mono, resampled, block);
            const bool failed = !block.Error.empty();
            if (!Out.Put(k, std::move(block), k + 1 == Segments || failed) || failed) {
                return;
            }
        }
    }

    void ConvertSegment(TSource& source, TResampler& resampler, std::size_t k, TFloats& mono,
                        TFloats& resampled, TByteBlock& block) {
        const std::int64_t start = static_cast<std::int64_t>(k) * SegmentFrames;
        const bool last = k + 1 == Segments;
        const std::int64_t end = last ? Frames : start + SegmentFrames;
        const std::int64_t from = Resampled ? std::max<std::int64_t>(start - Margin, 0) : start;
        const std::int64_t to = Resampled ? std::min(end + Margin, Frames) : end;
        mono.resize(static_cast<std::size_t>(to - from));
        std::size_t got = 0;
        if (!source.Seek(from, block.Error) ||
            !source.Read(mono.data(), mono.size(), got, block.Error)) {
            return;
        }
        mono.resize(got);
        const float* samples = mono.data();
        std::size_t count = got;
        if (Resampled) {
            resampled.clear();
            if (!resampler.Start(Rate) || !resampler.Feed(mono.data(), mono.size(), resampled) ||
                (from + static_cast<std::int64_t>(got) == Frames &&
                 !resampler.Finish(true, resampled))) {
                block.Error = "Resampling failed";
                return;
            }
            const std::size_t skip = OutputFrames(start - from);
            const std::uint64_t want = (last ? Length : OutputFrames(end)) - OutputFrames(start);
            samples = resampled.data() + std::min(skip, resampled.size());
            count = static_cast<std::size_t>(
                std::min<std::uint64_t>(want, resampled.size() - std::min(skip, resampled.size())));
        }
        block.Samples.resize(count);
        Quantise(samples, block.Samples.data(), count);
    }

    TMonoBlock ReadBlock(TSource& source) const {
        TMonoBlock block;
        block.Samples.resize(BlockFrames);
        std::size_t got = 0;
        source.Read(block.Samples.data(), BlockFrames, got, block.Error);
        block.Samples.resize(got);
        return block;
    }

    void Decode(TSource& source) {
        for (std::size_t k = 0;; ++k) {
            TMonoBlock block = ReadBlock(source);
            const bool end = block.Samples.empty() || !block.Error.empty();
            if (!Mono.Put(k, std::move(block), end) || end) {
                return;
            }
        }
    }

    // The next block of the recording, empty at its end, in the capture format. True for the
    // last block the chain gives.
    bool ConvertBlock(TChain& chain, TMonoBlock& mono, TByteBlock& block) const {
        block.Error = std::move(mono.Error);
        const bool end = mono.Samples.empty() || !block.Error.empty();
        if (block.Error.empty()) {
            const float* samples = mono.Samples.data();
            std::size_t count = mono.Samples.size();
            if (Resampled) {
                chain.Resampled.clear();
                const bool ok = end ? chain.Resampler.Finish(Length != UINT64_MAX, chain.Resampled)
                                    : chain.Resampler.Feed(samples, count, chain.Resampled);
                if (!ok) {
                    block.Error = "Resampling failed";
                }
                samples = chain.Resampled.data();
                count = static_cast<std::size_t>(
                    std::min<std::uint64_t>(chain.Resampled.size(), Length - chain.Produced));
            }
            block.Samples.resize(count);
            Quantise(samples, block.Samples.data(), count);
            chain.Produced += count;
        }
        return end || !block.Error.empty();
    }

    void Convert() {
        TChain chain;
        const bool started = !Resampled || chain.Resampler.Start(Rate);
        for (std::size_t k = 0;; ++k) {
            TMonoBlock mono;
            TByteBlock block;
            bool last = true;
            if (!started) {
                block.Error = "Resampling failed";
            } else if (!Mono.Take(mono)) {
                return;
            } else {
                last = ConvertBlock(chain, mono, block);
            }
            if (!Out.Put(k, std::move(block), last) || last) {
                return;
            }
        }
    }
};

TCaptureConverter::TCaptureConverter() = default;
TCaptureConverter::~TCaptureConverter() = default;

bool TCaptureConverter::Start(SNDFILE* file, const SF_INFO& info, int fd, std::int64_t start,
                              const std::string& name, std::string& error) {
    FImpl = std::make_unique<TImpl>();
    TImpl& m = *FImpl;
    auto sndfile = std::make_unique<TSndSource>();
    sndfile->Adopt(file, info);
    std::unique_ptr<TSource> first = std::move(sndfile);
    if (info.channels < 1 || info.samplerate < 1) {
        error = "Cannot read '" + name + "': no audio in it";
        FImpl.reset();
        return false;
    }
    m.Rate = info.samplerate;
    m.Resampled = m.Rate != kRate;
    m.Frames = info.frames;
    if (info.frames > 0 && info.frames < SF_COUNT_MAX) {
        m.Length = static_cast<std::uint64_t>(
            std::llround(static_cast<double>(info.frames) * kRate / info.samplerate));
    }
    m.BlockFrames = std::clamp<std::size_t>(kBlockFrames * static_cast<std::size_t>(m.Rate) / kRate,
                                            1, kBlockFrames);
    if (m.Resampled && !m.Chain.Resampler.Start(m.Rate)) {
        error = "Cannot resample '" + name + "'";
        FImpl.reset();
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m.Source = std::move(first);
        return true;
    }
    // The resampler's phase is zero every `period` frames of the recording.
    const std::int64_t period = m.Rate / std::gcd(m.Rate, kRate);
    const auto blockFrames = static_cast<std::int64_t>(m.BlockFrames);
    std::unique_ptr<TSource> second;
    if (DecodesFromAnyFrame(info) && period <= kLongestPeriod && info.frames > blockFrames) {
        // FLAC from libFLAC on two descriptors of its own where it reads the same samples;
        // anything else from two libsndfile handles that read in blocks.
        std::unique_ptr<TSource> flac = OpenFlac(fd, start, info);
        second = flac ? OpenFlac(fd, start, info) : nullptr;
        if (second) {
            first = std::move(flac);
        } else if (auto one = std::make_unique<TSndSource>(), two = std::make_unique<TSndSource>();
                   one->OpenAgain(fd, start, info) && two->OpenAgain(fd, start, info)) {
            first = std::move(one);
            second = std::move(two);
        }
    }
    if (second) {
        m.SegmentFrames = (blockFrames + period - 1) / period * period;
        const auto margin = static_cast<std::int64_t>(kMarginFrames * Widening(m.Rate));
        m.Margin = (margin + period - 1) / period * period;
        m.Segments = static_cast<std::size_t>((m.Frames + m.SegmentFrames - 1) / m.SegmentFrames);
        for (TSource* source : {first.release(), second.release()}) {
            m.Threads.emplace_back([&m, source] {
                const std::unique_ptr<TSource> owned(source);
                m.ConvertSegments(*owned);
            });
        }
    } else {
        m.Threads.emplace_back([&m, source = first.release()] {
            const std::unique_ptr<TSource> owned(source);
            m.Decode(*owned);
        });
        m.Threads.emplace_back([&m] { m.Convert(); });
    }
    return true;
}

bool TCaptureConverter::Start(const std::string& path, std::string& error) {
    FImpl.reset();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE); // closes fd when it fails
    if (file == nullptr) {
        error = "Cannot read '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    return Start(file, info, fd, 0, path, error);
}

bool TCaptureConverter::Next(std::vector<std::uint8_t>& block, std::string& error) {
    block.clear();
    if (!FImpl) {
        return true;
    }
    TImpl& m = *FImpl;
    TByteBlock next;
    if (m.Source) {
        if (m.Ended) {
            return true;
        }
        TMonoBlock mono = m.ReadBlock(*m.Source);
        m.Ended = m.ConvertBlock(m.Chain, mono, next);
    } else if (!m.Out.Take(next)) {
        return true;
    }
    if (!next.Error.empty()) {
        error = next.Error;
        return false;
    }
    block = std::move(next.Samples);
    return true;
}

} // namespace orlavec
