#include "app/Replay.h"

#include "app/JsonLog.h"
#include "audio/CaptureFormat.h"
#include "audio/convert/RecordingReader.h"
#include "core/MeasureLevel.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace orlavec {

namespace {

constexpr auto kBufferBytes = static_cast<std::uint32_t>(kCaptureBufferBytes);
constexpr std::uint32_t kTickMs = 100;

// The audio time at which sample `count` has just been captured, in whole milliseconds.
std::uint64_t SamplesToMs(std::uint64_t count) {
    // Multiplying first keeps the precision that dividing first would lose; the result is rounded
    // down. RunReplay passes byte counts, which equal samples only while a sample is one byte.
    return count * 1000 / kCaptureRate;
}

} // namespace

TReplayHost::TReplayHost(TTickClock& clock, std::FILE* out, TLauncher launcher,
                         TReplayOutput output)
    : FClock(clock), FOut(out), FLauncher(std::move(launcher)), FOutput(std::move(output)) {
    ButtonDown = false;
}

std::string AudioTimeText(std::uint64_t ms) {
    char text[40];
    // Hours do not wrap at 24. For 3723004 ms: 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds
    // and 4 ms give "01:02:03.004".
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

std::string TReplayHost::DateTimeText() {
    return AudioTimeText(FClock.GetTickCount());
}

void TReplayHost::AppendLog(const std::string& line) {
    if ((std::fputs(line.c_str(), FOut) < 0 || std::fputc('\n', FOut) == EOF) && FWriteError == 0) {
        // The first failure is kept. A stored 0 would read as no failure, so EIO stands in when
        // errno is 0.
        FWriteError = errno != 0 ? errno : EIO;
    }
}

void TReplayHost::AppendLogEntry(const TLogEntry& entry) {
    if (!FOutput.Json) {
        TPlainHost::AppendLogEntry(entry);
        return;
    }
    AppendLog(JsonLogLine(entry, static_cast<std::int64_t>(FClock.GetTickCount()), FOutput.Device));
    // A line at a time, for the script reading it.
    if (std::fflush(FOut) != 0 && FWriteError == 0) {
        FWriteError = errno != 0 ? errno : EIO;
    }
}

TLaunchOutcome TReplayHost::Launch(const TLaunchRequest& request) {
    // Without a launcher nothing is meant to start, and nothing is missed.
    return FLauncher ? FLauncher(request) : TLaunchOutcome{};
}

bool RunReplay(TRecordingReader& reader, const TReplaySettings& settings, std::FILE* out,
               const TReplayHost::TLauncher& launcher, std::string& error,
               const TReplayOutput& output) {
    TManualClock clock(0);
    TReplayHost host(clock, out, launcher, output);
    host.Format = CaptureWaveFormat();
    host.Threshold = settings.Threshold;
    host.Rows[kRowHigh].Program = settings.ProgramHigh;
    host.Rows[kRowHigh].Parameters = settings.ParamsHigh;
    host.Rows[kRowDown].Program = settings.ProgramDown;
    host.Rows[kRowDown].Parameters = settings.ParamsDown;
    TSignalDetector detector(host, clock);
    detector.SetDelaiHigh(settings.DelaiHigh);
    detector.SetDelaiDown(settings.DelaiDown);
    for (const std::string& warning : settings.Warnings) {
        TLogEntry note;
        note.Text = warning;
        note.Threshold = settings.Threshold;
        host.AppendLogEntry(note);
    }
    detector.SetSignalState(ssNone);
    detector.StartCapture();

    std::uint64_t captured = 0; // samples
    std::uint64_t nextTick = kTickMs;
    // The ticks that come before `now`, and the one at `now` where the recording ends there.
    const auto tickUntil = [&](std::uint64_t now, bool end) {
        // A tick due exactly at `now` waits for the buffer completed at that moment: with a buffer
        // at 100 ms, tick 100 runs on the next call, ahead of the buffer at 200. At the end no
        // buffer follows, so `end` lets that tick run too.
        for (; nextTick < now || (end && nextTick == now); nextTick += kTickMs) {
            clock.Set(static_cast<std::uint32_t>(nextTick));
            detector.CounterTimerOnTimer();
        }
    };
    bool ok = true;
    // False once nobody reads the timeline any more (a closed pipe, a full disk).
    const auto written = [&] {
        // The host only remembers a failed write; here it becomes the error text and a false
        // result, and the loops stop after the current buffer.
        if (host.WriteError() == 0) {
            return true;
        }
        error = std::string("Cannot write the output: ") + std::strerror(host.WriteError());
        ok = false;
        return false;
    };

    const TWaveFormatBlock format = host.Format;
    const auto maxValue = static_cast<std::uint16_t>(host.MeterMaxValue());
    // Each call builds its own header and uses captured copies, so measuring on other threads
    // touches neither host nor detector.
    std::unique_ptr<TLevelScan> scan = reader.ScanLevels(
        kBufferBytes, [format, maxValue](const std::uint8_t* samples, std::size_t count) {
            WAVEHDR header{};
            // The level is only read from the buffer, never written.
            header.lpData = const_cast<std::uint8_t*>(samples);
            header.dwBufferLength = static_cast<std::uint32_t>(count);
            header.dwBytesRecorded = header.dwBufferLength;
            return MeasureLevel(format, &header, maxValue);
        });
    if (scan) {
        // The capture format, from a file: measured ahead, on the other processors.
        std::int32_t level = 0;
        TLevelScan::TNext next = TLevelScan::TNext::Level;
        while ((next = scan->Next(level)) == TLevelScan::TNext::Level) {
            captured += kBufferBytes;
            const std::uint64_t now = SamplesToMs(captured);
            tickUntil(now, false);
            clock.Set(static_cast<std::uint32_t>(now));
            detector.WaveInputLevel(level);
            if (!written()) {
                break;
            }
        }
        // After a failed write `next` is still Level and `ok` is false, so neither branch runs and
        // the write error is kept.
        if (next == TLevelScan::TNext::Failed) {
            error = scan->ErrorText();
            ok = false;
        } else if (ok) {
            // The scan's own byte count replaces the sum of whole buffers, so a shorter tail still
            // counts as time.
            captured = scan->Bytes();
            tickUntil(SamplesToMs(captured), true);
        }
    } else {
        WAVEHDR header{};
        header.dwBufferLength = kBufferBytes;
        for (;;) {
            std::size_t got = 0;
            const std::uint8_t* samples = reader.ReadView(kBufferBytes, got);
            // Null means that reading failed; the end of the recording shows as a count below a
            // full buffer.
            if (samples == nullptr) {
                error = reader.ErrorText();
                ok = false;
                break;
            }
            header.lpData = const_cast<std::uint8_t*>(samples);
            captured += got;
            const std::uint64_t now = SamplesToMs(captured);
            // Ticks that come before the buffer is complete (or before the recording ends).
            tickUntil(now, got < kBufferBytes);
            if (got < kBufferBytes) {
                break; // a buffer the input never filled is never handed over
            }
            clock.Set(static_cast<std::uint32_t>(now));
            header.dwBytesRecorded = kBufferBytes;
            detector.WaveInputWaveAudioIn(&header);
            if (!written()) {
                break;
            }
        }
    }
    // The last tick can lie before the end: in a recording of 250 ms it ran at 200, and the stop
    // belongs at 250. After a failure this is the time reached so far.
    clock.Set(static_cast<std::uint32_t>(SamplesToMs(captured)));
    detector.StopCapture();
    return ok;
}

} // namespace orlavec
