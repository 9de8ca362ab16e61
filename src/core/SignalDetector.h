#pragma once

#include "core/Colors.h"
#include "core/TickClock.h"
#include "core/WaveFormat.h"

#include <cstdint>
#include <string>

namespace orlavec {

enum SignalState : std::uint8_t { ssNone = 0, ssHigh = 1, ssDown = 2 };

// Row images: the fired marker of each event is its row's image.
constexpr int kNoImage = -1;
constexpr int kImageIdle = 0;
constexpr int kImageHighFired = 1;
constexpr int kImageDownFired = 2;

constexpr int kRowHigh = 0;
constexpr int kRowDown = 1;

// The countdown bar of an event row, as the detector sees it: milliseconds of a delay,
// with Duration - Position shown as the time left.
class TCountdownBar {
public:
    virtual ~TCountdownBar() = default;
    virtual double Position() const = 0;
    virtual void SetPosition(double value) = 0;
    virtual double Duration() const = 0;
    virtual void SetDuration(double value) = 0;
    virtual TColor ProgressColor() const = 0;
    virtual void SetProgressColor(TColor value) = 0;
};

// What a fired event asks its host to launch. The host adds what only it knows.
struct TLaunchRequest {
    std::string Program;
    std::string Parameters;
    const char* Event; // "High" or "Down"
    int Level;         // the meter's value when the event fired
    int Threshold;
};

// How launching went. A program that could not be started says why, in a few words that
// follow "Not started: <program>: " in the log.
struct TLaunchOutcome {
    bool Started = true;
    std::string Reason;
    explicit operator bool() const { return Started; }
};

// "Not started: <program>: <reason>".
std::string NotStartedText(const std::string& program, const std::string& reason);

enum class TLogKind : std::uint8_t {
    Start,
    Stop,
    High,
    Down,
    NotStarted,   // the program of the event logged just before could not be started
    Note,         // anything else worth a line: a setting that could not be used, ...
    InputLost,    // the input went away while capturing
    InputMissing, // the input was not there when capture was to start
    InputStalled, // the input is open but delivers nothing
};

// One line of the log with what it is about, so that a host can write it as text or as
// data for scripts.
struct TLogEntry {
    TLogKind Kind = TLogKind::Note;
    std::string Text; // the line after its date and time: "Signal High", "Not started: ..."
    int Level = 0;    // the meter's value
    int Threshold = 0;
    std::string Program; // NotStarted: the program and why it did not start
    std::string Reason;
};

// Everything the detector touches outside itself. The main window is one host; a test
// host, the headless monitor and the replay are others.
class TDetectorHost {
public:
    virtual ~TDetectorHost() = default;

    // The wave input.
    virtual bool InputActive() const = 0;
    virtual void SetInputActive(bool active) = 0; // stays false when opening fails
    virtual void SetInputDeviceID(int deviceId) = 0;
    virtual TWaveFormatBlock InputWaveFormat() const = 0;
    // Index of the selected entry of the device list (0 is the default device), -1 for none.
    virtual int SelectedDeviceIndex() const = 0;

    // The meter and the threshold.
    virtual int MeterValue() const = 0;
    virtual void SetMeterValue(int value) = 0;
    virtual int MeterMaxValue() const = 0;
    virtual int ThresholdPosition() const = 0;
    virtual int ThresholdMax() const = 0;

    // The Start/Stop toggle.
    virtual bool RecordButtonDown() const = 0;
    virtual void SetRecordButtonDown(bool down) = 0;
    virtual void SetRecordButtonCaption(const std::string& caption) = 0;

    // The two event rows.
    virtual std::string RowProgram(int row) const = 0;
    virtual std::string RowParameters(int row) const = 0;
    virtual int RowImage(int row) const = 0;
    virtual void SetRowImage(int row, int image) = 0;
    virtual TCountdownBar* RowBar(int row) = 0; // nullptr: the row has no bar

    // Tray, application and window icon: state image 0, 1 or 2.
    virtual void SetStateIcon(int index) = 0;

    // The log: the head of a line (local date and time), and appending a whole line.
    virtual std::string DateTimeText() = 0;
    virtual void AppendLog(const std::string& line) = 0;
    // Every line the detector logs comes here; as text unless the host writes it otherwise.
    virtual void AppendLogEntry(const TLogEntry& entry) {
        AppendLog(DateTimeText() + "\t" + entry.Text);
    }
    // A line of that kind, with the meter and the threshold as they stand now.
    void LogEntryNow(TLogKind kind, const std::string& text) {
        TLogEntry entry;
        entry.Kind = kind;
        entry.Text = text;
        entry.Level = MeterValue();
        entry.Threshold = ThresholdPosition();
        AppendLogEntry(entry);
    }

    // Never waits for the program; says whether it could be started, and why not.
    virtual TLaunchOutcome Launch(const TLaunchRequest& request) = 0;
};

// The signal detector: levels in, two delayed events out.
class TSignalDetector {
public:
    TSignalDetector(TDetectorHost& host, TTickClock& clock) : FHost(host), FClock(clock) {}

    void StartCapture();
    void StopCapture();
    void UpdateRecordButton();
    void RecordButtonClick();
    void WaveInputWaveAudioIn(const WAVEHDR* pwavehdr);
    // The same for a buffer whose level was measured already, on the meter's scale.
    void WaveInputLevel(std::int32_t level);
    void SetSignalState(SignalState s);
    void SetDelaiHigh(double ms) { FDelaiHigh = ms; }
    void SetDelaiDown(double ms) { FDelaiDown = ms; }
    void RestartRowBar(int row, double delay);
    void CounterTimerOnTimer();

    SignalState State() const { return FSignalState; }
    std::int32_t Deadline() const { return FDeadline; }
    // True when an event is waiting for its deadline and the deadline is less than `ms` away
    // (or past): a tick within `ms` would fire it.
    bool EventDueWithin(std::int32_t ms);
    double DelaiHigh() const { return FDelaiHigh; }
    double DelaiDown() const { return FDelaiDown; }

private:
    bool TakesBuffer();
    void AcceptLevel(std::int32_t level);
    void Log(TLogKind kind, const char* text);
    void Fire(int row);
    void UpdateBarPosition(TCountdownBar& bar, std::int32_t remaining);

    TDetectorHost& FHost;
    TTickClock& FClock;
    SignalState FSignalState = ssNone;
    std::int32_t FDeadline = 0;
    double FDelaiHigh = 0;
    double FDelaiDown = 0;
};

} // namespace orlavec
