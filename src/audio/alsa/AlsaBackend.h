#pragma once

#include "audio/StreamBackend.h"

namespace orlavec {

// Capture straight from ALSA, for systems without a sound server. Devices are the PCMs
// that ALSA's hints declare for capture and that open for capture; WAVE_MAPPER is "default".
// Each open device has a reader thread that only fills queued buffers and posts notices.
class TAlsaBackend final : public TStreamBackend {
public:
    TAlsaBackend();
    ~TAlsaBackend() override;
    TAlsaBackend(const TAlsaBackend&) = delete;
    TAlsaBackend& operator=(const TAlsaBackend&) = delete;

    class TStream;

protected:
    std::optional<std::vector<TCaptureDevice>> ListDevices() override;
    MMRESULT OpenStream(HWAVEIN handle, const TCaptureDevice* device, const WAVEFORMATEX& format,
                        QObject* target, std::unique_ptr<TCaptureStream>& stream) override;
};

} // namespace orlavec
