#pragma once

#include "audio/CaptureFormat.h"
#include "audio/convert/Converter.h"
#include "audio/convert/LevelScan.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orlavec {

// Reads a recording in any format that libsndfile reads and hands it out in the capture
// format, 8-bit unsigned mono at 44,100 Hz, converted the way a capture device converts:
// channels mixed down, resampled with libswresample, then quantised through 16 bits. A
// recording already in that format comes out byte for byte as it is stored; in a regular WAV
// file, it is read straight from the file. Anything else is read by the converter, which comes
// from the factory only for a recording that needs it, and decodes a regular file on threads
// of its own, a few blocks ahead of the caller.
class TRecordingReader final {
public:
    explicit TRecordingReader(TConverterFactory converters);
    ~TRecordingReader();
    TRecordingReader(const TRecordingReader&) = delete;
    TRecordingReader& operator=(const TRecordingReader&) = delete;

    // False with ErrorText() set when the file cannot be read as audio. "-" is standard
    // input. The file is opened once, so a pipe or a FIFO loses nothing.
    bool Open(const std::string& path);
    const std::string& ErrorText() const { return FError; }

    // Fills up to `count` bytes; fewer only at the end of the recording (0 once it is over).
    // False on a read error in the middle of the file, with ErrorText() set.
    bool Read(std::uint8_t* out, std::size_t count, std::size_t& got);

    // The next `count` bytes without a copy where the recording is already in the capture
    // format; `got` is short only at the end. The bytes stay valid until the next call.
    // Nothing (and ErrorText() set) on a read error.
    const std::uint8_t* ReadView(std::size_t count, std::size_t& got);

    // Where the recording is a regular file in the capture format and nothing has been read
    // yet: the levels of its buffers, measured on threads of their own (see TLevelScan).
    // Nothing otherwise. The scan reads the reader's file, and must not outlive the reader.
    std::unique_ptr<TLevelScan> ScanLevels(std::size_t bufferBytes, TLevelScan::TMeasure measure);

    // Whether the recording is in the capture format, handed out as it is stored.
    bool PassThrough() const;

private:
    struct TState;
    TConverterFactory FConverters;
    std::unique_ptr<TState> FState;
    std::string FError;
};

} // namespace orlavec
