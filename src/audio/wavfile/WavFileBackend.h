#pragma once

#include "audio/StreamBackend.h"

namespace orlavec {

enum class TWavPacing {
    RealTime,         // each buffer is handed over when a device would have filled it
    AsFastAsConsumed, // each queued buffer is filled at once: a replay at the consumer's pace
};

struct TWavFileOptions {
    TWavPacing Pacing = TWavPacing::RealTime;
    bool Loop = false; // at the end, start again from the beginning instead of ending
};

// Plays a PCM WAV recording as if it were a capture device (its only device, named after
// the file). The recording must have the requested rate; its channels are mixed down to
// mono when mono is asked for, and its samples are converted to 8 or 16 bits. Without Loop,
// the end of the recording ends the input (status WAVERR_ENDOFINPUT).
class TWavFileBackend final : public TStreamBackend {
public:
    explicit TWavFileBackend(std::string path, TWavFileOptions options = {});
    ~TWavFileBackend() override;
    TWavFileBackend(const TWavFileBackend&) = delete;
    TWavFileBackend& operator=(const TWavFileBackend&) = delete;

    class TStream;

protected:
    std::optional<std::vector<TCaptureDevice>> ListDevices() override;
    MMRESULT OpenStream(HWAVEIN handle, const TCaptureDevice* device, const WAVEFORMATEX& format,
                        QObject* target, std::unique_ptr<TCaptureStream>& stream) override;

private:
    std::string FPath;
    TWavFileOptions FOptions;
};

} // namespace orlavec
