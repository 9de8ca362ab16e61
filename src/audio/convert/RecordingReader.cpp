#include "audio/convert/RecordingReader.h"

#include "core/RiffData.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlavec {

namespace {

// The samples of a recording in the capture format, read in large blocks: one system call
// per block, and the block stays in the processor's cache while its buffers are measured.
// (Mapping the file instead costs a page-table walk for every buffer.)
class TBlockReader {
public:
    TBlockReader() = default;
    TBlockReader(const TBlockReader&) = delete;
    TBlockReader& operator=(const TBlockReader&) = delete;
    // Reads `fd` (which stays its owner's) from `offset`, where `count` samples start.
    bool Open(int fd, std::size_t offset, std::size_t count) {
        if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            return false;
        }
        FFd = fd;
        ::posix_fadvise(FFd, 0, 0, POSIX_FADV_SEQUENTIAL);
        FLeft = count;
        return true;
    }
    bool IsOpen() const { return FFd >= 0; }
    // Up to `count` bytes, whole from one block; `got` is short only at the end.
    const std::uint8_t* View(std::size_t count, std::size_t& got, bool& failed) {
        failed = false;
        if (FEnd - FPos < count && FLeft > 0) {
            // Keep the unread tail, then fill the block behind it.
            const std::size_t tail = FEnd - FPos;
            const std::size_t want = std::max(kBlock, count);
            if (FBlock.size() < want) {
                FBlock.resize(want);
            }
            std::memmove(FBlock.data(), FBlock.data() + FPos, tail);
            FPos = 0;
            FEnd = tail;
            while (FEnd < FBlock.size() && FLeft > 0) {
                const ssize_t n =
                    ::read(FFd, FBlock.data() + FEnd, std::min(FBlock.size() - FEnd, FLeft));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    failed = true;
                    return nullptr;
                }
                if (n == 0) {
                    FLeft = 0; // shorter than its header said
                    break;
                }
                FEnd += static_cast<std::size_t>(n);
                FLeft -= static_cast<std::size_t>(n);
            }
        }
        got = std::min(count, FEnd - FPos);
        // An empty recording never gets a block: its view is empty, not missing.
        static constexpr std::uint8_t kNothing = 0;
        const std::uint8_t* view = FBlock.empty() ? &kNothing : FBlock.data() + FPos;
        FPos += got;
        return view;
    }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    int FFd = -1;
    std::size_t FLeft = 0;
    std::vector<std::uint8_t> FBlock;
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
};

// What a capture device delivers, stored as plain integer PCM: what is read as it is stored.
bool InCaptureFormat(const TRiffFormat& f) {
    return f.Tag == 1 && f.Channels == kCaptureChannels && f.SamplesPerSec == kCaptureRate &&
           f.BitsPerSample == kCaptureBits && f.BlockAlign == kCaptureChannels * kCaptureBits / 8;
}

} // namespace

struct TRecordingReader::TState {
    // Other recordings, read by libsndfile, converted on threads of their own where they are
    // regular files.
    std::unique_ptr<TConverter> Converter;
    std::vector<std::uint8_t> Converted;
    std::size_t ConvertedPos = 0;
    bool Ended = false;
    // The samples of a recording in the capture format, read straight from the file.
    TBlockReader Block;
    std::vector<std::uint8_t> View;
    // Where those samples lie in the file, for a scan of their levels before any is read.
    // The descriptor is the reader's.
    int Fd = -1;
    std::uint64_t Offset = 0;
    std::uint64_t Bytes = 0;
    bool Started = false;

    TState() = default;
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;
    ~TState() {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
};

TRecordingReader::TRecordingReader(TConverterFactory converters)
    : FConverters(std::move(converters)) {}
TRecordingReader::~TRecordingReader() = default;

bool TRecordingReader::Open(const std::string& path) {
    FState = std::make_unique<TState>();
    FError.clear();
    TState& s = *FState;
    // Opened once, here, close-on-exec: libsndfile would open the path without it, and a
    // program launched during the replay would inherit the recording. Once, because a pipe
    // (/dev/stdin, a FIFO) opened a second time goes on where the first reader stopped.
    const int fd = path == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                               : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FError = "Cannot read '" + path + "': " + std::strerror(errno);
        FState.reset();
        return false;
    }
    // Where libsndfile starts reading: standard input need not be at the start of its file.
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    // A regular file that plainly holds the capture format is read straight from the file.
    // Anything else goes to libsndfile, in the converter: a pipe (which cannot be positioned),
    // another format, a WAV file in the capture format but written some other way, or
    // standard input that stands in the middle of its file.
    struct stat st {};
    if (start == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const std::optional<TRiffData> data = FindRiffData(fd);
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (data && data->Format && InCaptureFormat(*data->Format) && data->Length > 0 &&
            data->Offset <= size) {
            // A file that holds less than its header says is read to its end.
            const std::uint64_t bytes = std::min<std::uint64_t>(data->Length, size - data->Offset);
            if (s.Block.Open(fd, static_cast<std::size_t>(data->Offset),
                             static_cast<std::size_t>(bytes))) {
                s.Fd = fd;
                s.Offset = data->Offset;
                s.Bytes = bytes;
                return true;
            }
        }
    }
    std::string error;
    s.Converter = FConverters ? FConverters(error) : nullptr;
    if (!s.Converter) {
        ::close(fd);
        FError = "Cannot read '" + path + "': " + error;
        FState.reset();
        return false;
    }
    if (!s.Converter->Open(fd, std::max<off_t>(start, 0), path, FError)) {
        FState.reset();
        return false;
    }
    return true;
}

std::unique_ptr<TLevelScan> TRecordingReader::ScanLevels(std::size_t bufferBytes,
                                                         TLevelScan::TMeasure measure) {
    if (!FState || !FState->Block.IsOpen() || FState->Started) {
        return nullptr;
    }
    FState->Started = true;
    // One helper: the caller reads too. With 1 hour of the capture format read from the page
    // cache, one helper took the replay from 1.3 times cat's time to 0.86; a second one added
    // nothing on two processors.
    const unsigned helpers = std::thread::hardware_concurrency() > 1 ? 1 : 0;
    return std::make_unique<TLevelScan>(FState->Fd, FState->Offset, FState->Bytes, bufferBytes,
                                        std::move(measure), helpers);
}

bool TRecordingReader::PassThrough() const {
    return FState && (FState->Block.IsOpen() || FState->Converter->PassThrough());
}

const std::uint8_t* TRecordingReader::ReadView(std::size_t count, std::size_t& got) {
    got = 0;
    if (!FState) {
        return nullptr;
    }
    TState& s = *FState;
    s.Started = true;
    if (s.Block.IsOpen()) {
        bool failed = false;
        const std::uint8_t* view = s.Block.View(count, got, failed);
        if (failed) {
            FError = std::string("Reading failed: ") + std::strerror(errno);
        }
        return view;
    }
    s.View.resize(count);
    return Read(s.View.data(), count, got) ? s.View.data() : nullptr;
}

bool TRecordingReader::Read(std::uint8_t* out, std::size_t count, std::size_t& got) {
    got = 0;
    if (!FState) {
        return false;
    }
    TState& s = *FState;
    s.Started = true;
    if (s.Block.IsOpen()) {
        std::size_t done = 0;
        while (done < count) {
            std::size_t n = 0;
            bool failed = false;
            const std::uint8_t* view = s.Block.View(count - done, n, failed);
            if (failed) {
                FError = std::string("Reading failed: ") + std::strerror(errno);
                return false;
            }
            if (n == 0) {
                break;
            }
            std::memcpy(out + done, view, n);
            done += n;
        }
        got = done;
        return true;
    }
    while (got < count) {
        if (s.ConvertedPos < s.Converted.size()) {
            const std::size_t n = std::min(count - got, s.Converted.size() - s.ConvertedPos);
            std::memcpy(out + got, s.Converted.data() + s.ConvertedPos, n);
            got += n;
            s.ConvertedPos += n;
            continue;
        }
        if (s.Ended) {
            break;
        }
        if (!s.Converter->Next(s.Converted, FError)) {
            return false;
        }
        s.ConvertedPos = 0;
        s.Ended = s.Converted.empty();
    }
    return true;
}

} // namespace orlavec
