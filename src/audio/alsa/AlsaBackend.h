#pragma once

#include "audio/StreamBackend.h"

#include <string>
#include <vector>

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

    unsigned GetNumDevs() override;
    MMRESULT GetDevCaps(int deviceId, WAVEINCAPSA* caps) override;
    MMRESULT Open(HWAVEIN* handle, int deviceId, const TWaveFormatBlock* format,
                  QObject* target) override;

    class TStream;

private:
    std::vector<std::string> FDevices;
    bool FListed = false;
};

} // namespace orlavec
