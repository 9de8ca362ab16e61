// TInputWatch: keeps the monitored input alive for a program that runs unattended.
#pragma once

#include "core/SignalDetector.h"
#include "core/TickClock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orlavec {

// Finds the chosen input in today's list of stable names (position 0 is the default input,
// whose name is empty): by name when one was saved, else by the saved device number (-1 the
// default input, there when any input is). Returns the list position, or -1 when the input is
// not there.
int FindInput(const std::vector<std::string>& names, const std::string& name, int number);

// What is wrong with the chosen input.
enum class TInputProblem {
    None,
    Lost,    // it went away while capturing (unplugged, the server gone)
    Missing, // it was not there when capture was to start
    Stalled, // it is open but delivers nothing
};

// "Input lost", "Input missing", "Input stalled"; "" for None. The log line adds ": " and the
// input's name.
const char* InputProblemText(TInputProblem problem);

// What the watch needs from its host besides the detector's host.
class TInputWatchHost {
public:
    virtual ~TInputWatchHost() = default;
    // The chosen input as users know it, for the log and the tray.
    virtual std::string InputText() const = 0;
    // Lists the inputs again and tells whether the chosen one is there now.
    virtual bool InputPresent() = 0;
    // A problem of the input to show beside the log (the tray tooltip); None when it is over.
    virtual void ShowInputProblem(TInputProblem problem) = 0;
    // While a resume attempt runs, the component's failures are not for a message box.
    virtual void SetResuming(bool resuming) = 0;
};

enum class TInputState {
    Idle,      // not capturing, by the user's choice or a failed start
    Capturing, // buffers arrive
    Stalled,   // the device is open but has delivered nothing for a while
    Waiting,   // the input is lost or missing: capture resumes when it is back
};

// Notices an input that ends by itself, goes missing or stops delivering, logs it and shows
// it, and resumes capture when the input (known by its name) or the sound server comes
// back, trying again at growing intervals. A lost input launches nothing. The detector's
// own StartCapture and StopCapture still log "Signal Start" and "Signal Stop"; an attempt to
// resume that fails logs nothing, so that days of waiting leave a short log.
//
// Cheap by design: a buffer only has its time noted; the host's 100 ms tick looks at it.
class TInputWatch {
public:
    static constexpr std::uint32_t kStallMs = 3000;
    static constexpr std::uint32_t kFirstRetryMs = 1000;
    static constexpr std::uint32_t kLongestRetryMs = 30000;

    TInputWatch(TSignalDetector& detector, TDetectorHost& host, TInputWatchHost& watchHost,
                TTickClock& clock)
        : FDetector(detector), FHost(host), FWatchHost(watchHost), FClock(clock) {}

    // Whether a lost input is waited for; without it a loss ends monitoring.
    bool Resume() const { return FResume; }
    void SetResume(bool value) { FResume = value; }
    TInputState State() const { return FState; }

    // Starts capture on the chosen input. An input that is not there is waited for (when
    // resuming) rather than failing; a failed start on an input that is there stays failed.
    void StartCapture();
    // Stops capture, or the waiting for an input.
    void StopCapture();
    // The Start/Stop toggle: while waiting it reads "Stop", and stops the waiting.
    void RecordButtonClick();
    // The user chose another input: capture, or the waiting, moves to it.
    void InputChosen();
    // Each buffer of the open input, before the detector sees it.
    void BufferArrived();
    // The component's input ended by itself; the detector has logged "Signal Stop".
    void InputEnded();
    // The back end's list of inputs may have changed.
    void DevicesChanged();
    // The host's 100 ms tick.
    void CounterTimerOnTimer();

private:
    void Log(TLogKind kind, const std::string& text);
    void ReportProblem(TInputProblem problem);
    void BeginWaiting(TInputProblem problem);
    void TryResume();
    bool Capturing() const;

    TSignalDetector& FDetector;
    TDetectorHost& FHost;
    TInputWatchHost& FWatchHost;
    TTickClock& FClock;
    bool FResume = true;
    TInputState FState = TInputState::Idle;
    std::uint32_t FLastBuffer = 0;
    std::uint32_t FNextTry = 0;
    std::uint32_t FRetryMs = kFirstRetryMs;
};

} // namespace orlavec
