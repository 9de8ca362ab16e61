#include "audio/convert/SndFileReader.h"

namespace orlavec {

namespace {

// No capture device delivers sound sampled more slowly; slower "recordings" are data of
// another kind, and every frame of them would become dozens of samples here.
constexpr int kMinRate = 1000;
// A recording in the capture format is handed out a buffer at a time: from a pipe that a
// capture feeds, each buffer as soon as it has come.
constexpr auto kRawBlock = static_cast<std::size_t>(kCaptureBufferBytes);

} // namespace

TSndFileReader::TSndFileReader() = default;
TSndFileReader::~TSndFileReader() = default;

bool TSndFileReader::Open(int fd, std::int64_t start, const std::string& name, std::string& error) {
    FRaw.reset();
    FConverter.reset();
    SF_INFO info{};
    std::unique_ptr<SNDFILE, TSndFileCloser> file(
        sf_open_fd(fd, SFM_READ, &info, SF_TRUE)); // closes fd when it fails
    if (!file) {
        error = "Cannot read '" + name + "': " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        error = "Cannot read '" + name + "': no audio in it";
        return false;
    }
    if (info.samplerate < kMinRate) {
        error = "Cannot read '" + name + "': its " + std::to_string(info.samplerate) +
                " samples per second are too few for sound (at least " + std::to_string(kMinRate) +
                ")";
        return false;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if ((major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) && subtype == SF_FORMAT_PCM_U8 &&
        info.channels == 1 && info.samplerate == TCaptureConverter::kRate) {
        FRaw = std::move(file);
        return true;
    }
    FConverter = std::make_unique<TCaptureConverter>();
    if (!FConverter->Start(file.release(), info, fd, start, name, error)) {
        FConverter.reset();
        return false;
    }
    return true;
}

bool TSndFileReader::Next(std::vector<std::uint8_t>& block, std::string& error) {
    if (FConverter) {
        return FConverter->Next(block, error);
    }
    block.clear();
    if (!FRaw) {
        return true;
    }
    block.resize(kRawBlock);
    std::size_t got = 0;
    while (got < block.size()) {
        const sf_count_t n = sf_read_raw(FRaw.get(), block.data() + got,
                                         static_cast<sf_count_t>(block.size() - got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    block.resize(got);
    if (sf_error(FRaw.get()) != SF_ERR_NO_ERROR) {
        error = std::string("Reading failed: ") + sf_strerror(FRaw.get());
        return false;
    }
    return true;
}

std::unique_ptr<TConverter> NewCaptureConverter(std::string&) {
    return std::make_unique<TSndFileReader>();
}

} // namespace orlavec
