#pragma once

#include "core/PlainHost.h"
#include "core/RunSettings.h"
#include "core/SignalDetector.h"

#include <cstdio>
#include <functional>
#include <string>

namespace orlavec {

class TRecordingReader;

// How a replay writes its log: text lines with the audio time at their head, or JSON
// objects with the audio time in milliseconds and the recording as the device.
struct TReplayOutput {
    bool Json = false;
    std::string Device;
};

// The detector's host during a replay: time is audio time, the log goes to a stream with
// the audio time at the head of each line, and launching happens only when asked for.
class TReplayHost final : public TPlainHost {
public:
    using TLauncher = std::function<TLaunchOutcome(const TLaunchRequest&)>;

    TReplayHost(TTickClock& clock, std::FILE* out, TLauncher launcher, TReplayOutput output = {});

    bool InputActive() const override { return FActive; }
    void SetInputActive(bool active) override { FActive = active; }
    void SetInputDeviceID(int) override {}
    std::string DateTimeText() override;
    void AppendLog(const std::string& line) override;
    void AppendLogEntry(const TLogEntry& entry) override;
    TLaunchOutcome Launch(const TLaunchRequest& request) override;

    // The errno of the first write to the stream that failed; 0 while none has.
    int WriteError() const { return FWriteError; }

private:
    TTickClock& FClock;
    std::FILE* FOut;
    TLauncher FLauncher;
    TReplayOutput FOutput;
    bool FActive = false;
    int FWriteError = 0;
};

// "HH:MM:SS.mmm" of a millisecond count.
std::string AudioTimeText(std::uint64_t ms);

using TReplaySettings = TRunSettings;

// Runs the detector over the whole recording in audio time: buffer k is handed over when
// its last sample has been captured, a tick comes every 100 ms of audio, and the capture
// stops at the end of the recording. The settings' warnings come first, at audio time 0.
// False with `error` set when reading fails, or when writing to `out` fails (the stream's
// error indicator then tells which).
bool RunReplay(TRecordingReader& reader, const TReplaySettings& settings, std::FILE* out,
               const TReplayHost::TLauncher& launcher, std::string& error,
               const TReplayOutput& output = {});

} // namespace orlavec
