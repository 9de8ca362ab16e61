#pragma once

#include "audio/CaptureFormat.h"
#include "audio/WaveInput.h"
#include "core/PlainHost.h"
#include "core/SignalDetector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <sndfile.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace orlavec::test {

// Runs the event loop until done() holds or the time is up; returns done().
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

// Collects what a component reports through Report(), instead of showing boxes; it must
// outlive the component.
class TErrorLog {
public:
    explicit TErrorLog(std::function<std::string()> tag = {}) : FTag(std::move(tag)) {}
    TErrorLog(const TErrorLog&) = delete;
    TErrorLog& operator=(const TErrorLog&) = delete;

    TWaveErrorReport Report() {
        return [this](const QString& text) {
            Messages.push_back(text.toStdString() + (FTag ? FTag() : std::string()));
        };
    }

    std::vector<std::string> Messages;

private:
    std::function<std::string()> FTag;
};

// A detector host whose input is a real TWaveInput and whose log lines carry the tick count.
class TWaveTestHost final : public TPlainHost {
public:
    TWaveTestHost(TWaveInput& input, TTickClock& clock) : FInput(input), FClock(clock) {}

    bool InputActive() const override { return FInput.Active(); }
    void SetInputActive(bool active) override { FInput.SetActive(active); }
    void SetInputDeviceID(int deviceId) override { FInput.SetDeviceID(deviceId); }
    TWaveFormatBlock InputWaveFormat() const override { return FInput.WaveFormat; }
    std::string DateTimeText() override { return std::to_string(FClock.GetTickCount()); }
    void AppendLog(const std::string& line) override { Log.push_back(line); }
    TLaunchOutcome Launch(const TLaunchRequest&) override { return {}; }

    // The log as "<ms after the first line> <event>".
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        long long first = 0;
        for (const std::string& line : Log) {
            const auto tab = line.find('\t');
            const long long at = std::stoll(line.substr(0, tab));
            if (out.empty()) {
                first = at;
            }
            out.push_back(std::to_string(at - first) + " " + line.substr(tab + 1));
        }
        return out;
    }
    // The tick count of the first log line with that text, or -1.
    long long TickOf(const std::string& text) const {
        for (const std::string& line : Log) {
            const auto tab = line.find('\t');
            if (line.substr(tab + 1) == text) {
                return std::stoll(line.substr(0, tab));
            }
        }
        return -1;
    }

    std::vector<std::string> Log;

private:
    TWaveInput& FInput;
    TTickClock& FClock;
};

// The main window's capture set-up: 8-bit mono at 44,100 per second, 4,408-byte buffers.
inline void SetUpLikeTheMainWindow(TWaveInput& input) {
    input.WaveFormat = CaptureWaveFormat();
    input.SetBufferSize(kCaptureBufferBytes);
}

inline std::string OutputPath(const std::string& name) {
    const char* dir = std::getenv("ORLAVEC_TEST_OUTPUT");
    return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

// Writes interleaved 16-bit samples as a WAV file of the given sample encoding.
inline bool WriteWav(const std::string& path, int rate, int channels, int subformat,
                     const std::vector<short>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subformat;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    const sf_count_t n =
        sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return n == static_cast<sf_count_t>(samples.size());
}

} // namespace orlavec::test
