#pragma once

#include "audio/CaptureBackend.h"

#include <memory>

namespace orlavec {

// The capture back end is chosen once, at start-up:
//  1. ORLAVEC_WAV_INPUT names a WAV file: that recording is played as the only device
//     (ORLAVEC_WAV_PACING=fast drops the real-time pacing; ORLAVEC_WAV_LOOP=1 loops it);
//  2. otherwise, if a PulseAudio server answers (PULSE_SERVER, else the user's server,
//     PipeWire's pulse server included; none is ever spawned): PulseAudio;
//  3. otherwise ALSA.
std::unique_ptr<TCaptureBackend> CreateCaptureBackend();

// The process-wide back end, created by CreateCaptureBackend() on first use.
TCaptureBackend& WaveInBackend();
// Puts a back end of the caller's choice in place, before first use (tests, replays).
// The previous one, if any, is destroyed: no component may still use it.
void SetWaveInBackend(std::unique_ptr<TCaptureBackend> backend);

} // namespace orlavec
