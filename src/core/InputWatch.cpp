// TInputWatch: keeps the monitored input alive for a program that runs unattended.
#include "core/InputWatch.h"

#include <algorithm>

namespace orlavec {

int FindInput(const std::vector<std::string>& names, const std::string& name, int number) {
    if (!name.empty()) {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    }
    const long long position = static_cast<long long>(number) + 1;
    // The default input is there when the system has any input at all.
    if (position == 0) {
        return names.size() > 1 ? 0 : -1;
    }
    return position > 0 && position < static_cast<long long>(names.size())
               ? static_cast<int>(position)
               : -1;
}

const char* InputProblemText(TInputProblem problem) {
    switch (problem) {
    case TInputProblem::Lost:
        return "Input lost";
    case TInputProblem::Missing:
        return "Input missing";
    case TInputProblem::Stalled:
        return "Input stalled";
    case TInputProblem::None:
        break;
    }
    return "";
}

void TInputWatch::Log(TLogKind kind, const std::string& text) {
    FHost.LogEntryNow(kind, text);
}

void TInputWatch::ReportProblem(TInputProblem problem) {
    const TLogKind kind = problem == TInputProblem::Lost      ? TLogKind::InputLost
                          : problem == TInputProblem::Missing ? TLogKind::InputMissing
                                                              : TLogKind::InputStalled;
    Log(kind, std::string(InputProblemText(problem)) + ": " + FWatchHost.InputText());
    FWatchHost.ShowInputProblem(problem);
}

bool TInputWatch::Capturing() const {
    return FHost.InputActive();
}

void TInputWatch::BeginWaiting(TInputProblem problem) {
    ReportProblem(problem);
    if (!FResume) {
        FState = TInputState::Idle;
        return;
    }
    FState = TInputState::Waiting;
    FNextTry = FClock.GetTickCount() + FRetryMs;
    // Monitoring is still on, only without an input: the toggle stops the waiting.
    FHost.SetRecordButtonDown(true);
    FHost.SetRecordButtonCaption("&Stop");
}

void TInputWatch::StartCapture() {
    FRetryMs = kFirstRetryMs;
    if (FResume && !FWatchHost.InputPresent()) {
        BeginWaiting(TInputProblem::Missing);
        return;
    }
    FDetector.StartCapture();
    if (Capturing()) {
        FState = TInputState::Capturing;
        FLastBuffer = FClock.GetTickCount();
        FWatchHost.ShowInputProblem(TInputProblem::None);
    } else {
        FState = TInputState::Idle; // the component has said why
    }
}

void TInputWatch::StopCapture() {
    const TInputState was = FState;
    FState = TInputState::Idle;
    FWatchHost.ShowInputProblem(TInputProblem::None);
    if (was == TInputState::Stalled && Capturing()) {
        // "Signal Stop" was logged when the input stalled.
        FHost.SetInputActive(false);
        FDetector.UpdateRecordButton();
    } else if (Capturing()) {
        FDetector.StopCapture();
    } else {
        FDetector.UpdateRecordButton(); // waiting, or nothing: there is nothing to close
    }
}

void TInputWatch::RecordButtonClick() {
    if (FState == TInputState::Waiting || Capturing()) {
        StopCapture();
    } else {
        StartCapture();
    }
}

void TInputWatch::InputChosen() {
    if (FState != TInputState::Waiting && !Capturing()) {
        return; // only the selection changes; the next start uses it
    }
    StopCapture();
    StartCapture();
}

void TInputWatch::BufferArrived() {
    FLastBuffer = FClock.GetTickCount();
    if (FState == TInputState::Stalled) {
        FState = TInputState::Capturing;
        FWatchHost.ShowInputProblem(TInputProblem::None);
        FDetector.SetSignalState(ssNone);
        Log(TLogKind::Start, "Signal Start");
    } else if (FState != TInputState::Capturing) {
        FState = TInputState::Capturing;
    }
}

void TInputWatch::InputEnded() {
    FRetryMs = kFirstRetryMs;
    BeginWaiting(TInputProblem::Lost);
}

void TInputWatch::DevicesChanged() {
    if (FState == TInputState::Waiting) {
        FNextTry = FClock.GetTickCount(); // tried at the next tick
    }
}

void TInputWatch::TryResume() {
    FWatchHost.SetResuming(true);
    if (FWatchHost.InputPresent()) {
        // Opened before the detector is told, so that a failed attempt logs nothing; the
        // detector's start then finds the input open and logs "Signal Start".
        FHost.SetInputDeviceID(FHost.SelectedDeviceIndex() - 1);
        FHost.SetInputActive(true);
        if (Capturing()) {
            FDetector.StartCapture();
        }
    }
    FWatchHost.SetResuming(false);
    const std::uint32_t now = FClock.GetTickCount();
    if (Capturing()) {
        FState = TInputState::Capturing;
        FLastBuffer = now;
        FRetryMs = kFirstRetryMs;
        FWatchHost.ShowInputProblem(TInputProblem::None);
        return;
    }
    FRetryMs = std::min(FRetryMs * 2, kLongestRetryMs);
    FNextTry = now + FRetryMs;
    FHost.SetRecordButtonDown(true);
    FHost.SetRecordButtonCaption("&Stop");
}

void TInputWatch::CounterTimerOnTimer() {
    const std::uint32_t now = FClock.GetTickCount();
    if (FState == TInputState::Capturing && Capturing() && now - FLastBuffer >= kStallMs) {
        FState = TInputState::Stalled;
        // Nothing is measured any more: no event may fire from what was heard before.
        FHost.SetMeterValue(0);
        FDetector.SetSignalState(ssNone);
        Log(TLogKind::Stop, "Signal Stop");
        ReportProblem(TInputProblem::Stalled);
    } else if (FState == TInputState::Waiting && static_cast<std::int32_t>(now - FNextTry) >= 0) {
        TryResume();
    }
}

} // namespace orlavec
