#pragma once

#include "audio/CaptureBackend.h"

#include <memory>

namespace orlavec {

// The capture back end is chosen once, at start-up:
//  1. ORLAVEC_WAV_INPUT names a WAV file: that recording is played as the only device
//     (ORLAVEC_WAV_PACING=fast drops the real-time pacing; ORLAVEC_WAV_LOOP=1 loops it);
//  2. otherwise, if a PulseAudio server answers (PULSE_SERVER, else the user's server,
//     PipeWire's pulse server included; none is ever spawned): PulseAudio; also when the
//     server exists but does not answer in time, so that its UnavailableText() says so;
//  3. otherwise ALSA.
// Each mode that captures makes its one back end at start and hands it to its components.
std::unique_ptr<TCaptureBackend> CreateCaptureBackend();

} // namespace orlavec
