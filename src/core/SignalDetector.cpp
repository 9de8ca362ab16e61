/*
 * Turns sound levels into two delayed events, High and Down. A buffer or a ready level passes
 * TakesBuffer and reaches AcceptLevel, which picks the state by the threshold; entering a state
 * normally sets a deadline. CounterTimerOnTimer compares that deadline with the clock and calls
 * Fire once it has passed, so nothing fires without its calls. Both paths share FSignalState and
 * FDeadline, while the row images kept by the host record which event fired last and stop it from
 * firing twice in a row.
 */
#include "core/SignalDetector.h"

#include "core/MeasureLevel.h"
#include "core/TimeSpan.h"

namespace orlavec {

namespace {

// Tick count plus a delay, wrapping like the 32-bit counter itself.
std::int32_t DeadlineAfter(std::uint32_t now, double delay) {
    const auto ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(RoundDelay(delay)));
    return static_cast<std::int32_t>(now + ms);
}

// Milliseconds left, negative once overdue. The unsigned subtraction survives the counter's wrap:
// deadline 100 seen from tick 4294967290 gives 106.
std::int32_t Remaining(std::int32_t deadline, std::uint32_t now) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(deadline) - now);
}

} // namespace

std::string NotStartedText(const std::string& program, const std::string& reason) {
    return "Not started: " + program + ": " + reason;
}

void TSignalDetector::Log(TLogKind kind, const char* text) {
    FHost.LogEntryNow(kind, text);
}

void TSignalDetector::StartCapture() {
    // While the button is up, TakesBuffer turns away buffers that arrive during the opening.
    FHost.SetRecordButtonDown(false);
    // List entry 0 becomes device -1, entry 1 becomes device 0.
    FHost.SetInputDeviceID(FHost.SelectedDeviceIndex() - 1);
    FHost.SetInputActive(true);
    UpdateRecordButton();
    Log(TLogKind::Start, "Signal Start");
}

void TSignalDetector::StopCapture() {
    FDeadline = 0;
    FHost.SetMeterValue(0);
    FHost.SetInputActive(false);
    UpdateRecordButton();
    Log(TLogKind::Stop, "Signal Stop");
}

// The button follows what the host reports, not what was requested, so an input that did not open
// shows as stopped. An inactive input also resets the state, which rearms both events.
void TSignalDetector::UpdateRecordButton() {
    const bool active = FHost.InputActive();
    FHost.SetRecordButtonDown(active);
    if (!active) {
        SetSignalState(ssNone);
    }
    FHost.SetRecordButtonCaption(active ? "&Stop" : "&Start");
}

void TSignalDetector::RecordButtonClick() {
    if (FHost.InputActive()) {
        StopCapture();
    } else {
        StartCapture();
    }
}

// A buffer that arrives while the input is closed closes the capture; one that arrives while
// the record button is up is not measured.
bool TSignalDetector::TakesBuffer() {
    if (!FHost.InputActive()) {
        StopCapture();
    }
    return FHost.RecordButtonDown();
}

void TSignalDetector::WaveInputWaveAudioIn(const WAVEHDR* pwavehdr) {
    if (TakesBuffer()) {
        const auto maxValue = static_cast<std::uint16_t>(FHost.MeterMaxValue());
        AcceptLevel(MeasureLevel(FHost.InputWaveFormat(), pwavehdr, maxValue));
    }
}

void TSignalDetector::WaveInputLevel(std::int32_t level) {
    if (TakesBuffer()) {
        AcceptLevel(level);
    }
}

void TSignalDetector::AcceptLevel(std::int32_t level) {
    FHost.SetMeterValue(level);
    const int threshold = FHost.ThresholdPosition();
    // A threshold at its maximum suspends the comparison: the state, and any countdown already
    // running, stay as they are.
    if (threshold < FHost.ThresholdMax()) {
        // A level equal to the threshold counts as Down: with threshold 25, 25 is Down and 26 is
        // High.
        SetSignalState(threshold < FHost.MeterValue() ? ssHigh : ssDown);
    }
}

void TSignalDetector::RestartRowBar(int row, double delay) {
    if (TCountdownBar* bar = FHost.RowBar(row)) {
        bar->SetPosition(0);
        bar->SetDuration(delay);
        bar->SetProgressColor(clGreen);
    }
}

// Called for each accepted level. Only a change of state sets the deadline, so a steady signal
// lets the countdown run on, while a short swing to the other side makes an unfired event wait its
// full delay again.
void TSignalDetector::SetSignalState(SignalState s) {
    const std::uint32_t now = FClock.GetTickCount();
    switch (s) {
    case ssHigh:
        if (FSignalState != ssHigh) {
            FSignalState = ssHigh;
            // High has already fired and Down has not fired since: no new countdown.
            if (FHost.RowImage(kRowHigh) != kImageHighFired) {
                FDeadline = DeadlineAfter(now, FDelaiHigh);
                RestartRowBar(kRowHigh, FDelaiHigh);
            }
        }
        // The opposite row's bar is held at its start for as long as this state lasts.
        RestartRowBar(kRowDown, FDelaiDown);
        break;
    case ssDown:
        if (FSignalState != ssDown) {
            FSignalState = ssDown;
            if (FHost.RowImage(kRowDown) != kImageDownFired) {
                FDeadline = DeadlineAfter(now, FDelaiDown);
                RestartRowBar(kRowDown, FDelaiDown);
            }
        }
        RestartRowBar(kRowHigh, FDelaiHigh);
        break;
    default:
        // Idle images on both rows let either event fire next. The old deadline may stay, as the
        // timer ignores it in this state.
        FHost.SetRowImage(kRowHigh, kImageIdle);
        FHost.SetRowImage(kRowDown, kImageIdle);
        FHost.SetStateIcon(0);
        FSignalState = s;
        RestartRowBar(kRowHigh, FDelaiHigh);
        RestartRowBar(kRowDown, FDelaiDown);
        break;
    }
}

// With duration 10000 and 9000 ms remaining the bar stands at 1000.
void TSignalDetector::UpdateBarPosition(TCountdownBar& bar, std::int32_t remaining) {
    bar.SetPosition(bar.Duration() - remaining);
}

void TSignalDetector::CounterTimerOnTimer() {
    const std::uint32_t now = FClock.GetTickCount();
    int row = 0;
    if (FSignalState == ssHigh) {
        row = kRowHigh;
    } else if (FSignalState == ssDown) {
        row = kRowDown;
    } else {
        return;
    }
    TCountdownBar* bar = FHost.RowBar(row);
    if (bar == nullptr) {
        return;
    }
    const std::int32_t remaining = Remaining(FDeadline, now);
    // The bar zooms in on the last 10 and then the last 5 seconds. A delay of 12000 turns olive at
    // 10000 remaining and red at 5000; a late tick can pass both steps at once. A delay of 5000 or
    // less stays green.
    if (bar->Duration() > 10000 && remaining <= 10000) {
        bar->SetDuration(10000);
        bar->SetProgressColor(clOlive);
    }
    if (bar->Duration() > 5000 && remaining <= 5000) {
        bar->SetDuration(5000);
        bar->SetProgressColor(clRed);
    }
    if (FSignalState == ssHigh && FHost.RowImage(kRowHigh) != kImageHighFired) {
        UpdateBarPosition(*bar, remaining);
        // Strictly below zero: a deadline of 1100 fires at tick 1101 at the earliest.
        if (remaining < 0) {
            Fire(kRowHigh);
        }
    }
    if (FSignalState == ssDown && FHost.RowImage(kRowDown) != kImageDownFired) {
        UpdateBarPosition(*bar, remaining);
        if (remaining < 0) {
            Fire(kRowDown);
        }
    }
}

// Applies the timer's own conditions without firing anything: no state, no bar or an event already
// fired means nothing is due. An overdue event counts as due.
bool TSignalDetector::EventDueWithin(std::int32_t ms) {
    const bool high = FSignalState == ssHigh;
    if (!high && FSignalState != ssDown) {
        return false;
    }
    const int row = high ? kRowHigh : kRowDown;
    if (FHost.RowBar(row) == nullptr ||
        FHost.RowImage(row) == (high ? kImageHighFired : kImageDownFired)) {
        return false;
    }
    return Remaining(FDeadline, FClock.GetTickCount()) < ms;
}

void TSignalDetector::Fire(int row) {
    const bool high = row == kRowHigh;
    Log(high ? TLogKind::High : TLogKind::Down, high ? "Signal High" : "Signal Down");
    // Marking this row as fired blocks a repeat, and clearing the other row's mark rearms the
    // opposite event.
    FHost.SetRowImage(kRowHigh, high ? kImageHighFired : kNoImage);
    FHost.SetRowImage(kRowDown, high ? kNoImage : kImageDownFired);
    FHost.SetStateIcon(high ? 1 : 2);
    // Undoes the shortened duration and the warning colour of the countdown.
    RestartRowBar(row, high ? FDelaiHigh : FDelaiDown);
    const std::string program = FHost.RowProgram(row);
    if (program.empty()) {
        return;
    }
    // Level and threshold are captured before the launch, so a failure entry reports the same
    // values the program was to receive.
    const TLaunchRequest request{program, FHost.RowParameters(row), high ? "High" : "Down",
                                 FHost.MeterValue(), FHost.ThresholdPosition()};
    const TLaunchOutcome outcome = FHost.Launch(request);
    if (!outcome.Started) {
        // The event has fired all the same; the line right after it says what went wrong.
        TLogEntry entry;
        entry.Kind = TLogKind::NotStarted;
        entry.Text = NotStartedText(program, outcome.Reason);
        entry.Level = request.Level;
        entry.Threshold = request.Threshold;
        entry.Program = program;
        entry.Reason = outcome.Reason;
        FHost.AppendLogEntry(entry);
    }
}

} // namespace orlavec
