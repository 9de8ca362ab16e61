#include "audio/BackendFactory.h"

#include "audio/alsa/AlsaBackend.h"
#include "audio/pulse/PulseBackend.h"
#include "audio/wavfile/WavFileBackend.h"

#include <cstdlib>
#include <string>

namespace orlavec {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

std::unique_ptr<TCaptureBackend> CreateCaptureBackend() {
    const std::string wav = Env("ORLAVEC_WAV_INPUT");
    if (!wav.empty()) {
        TWavFileOptions options;
        options.Pacing = Env("ORLAVEC_WAV_PACING") == "fast" ? TWavPacing::AsFastAsConsumed
                                                             : TWavPacing::RealTime;
        options.Loop = Env("ORLAVEC_WAV_LOOP") == "1";
        return std::make_unique<TWavFileBackend>(wav, options);
    }
    auto pulse = std::make_unique<TPulseBackend>();
    // A server that exists but does not answer is still the way to the sound: ALSA would
    // reach the same server through its pulse plugin, and wait for it without any limit,
    // or offer devices that record nothing. The back end says why it lists no device.
    if (pulse->Connect() || pulse->NotAnswering()) {
        return pulse;
    }
    pulse.reset();
    return std::make_unique<TAlsaBackend>();
}

} // namespace orlavec
