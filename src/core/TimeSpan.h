#pragma once

#include <optional>
#include <string>

// Delays are held and shown as a 14-character text such as "00h00m05s000ms".
namespace orlavec {

enum class TStepKey { Up, Down, Other };

struct TStepResult {
    std::string Text;
    int Caret; // the one character at this position is selected afterwards
};

// Milliseconds spelled by the text; 0 for any text that does not convert.
double ParseTimeSpan(const std::string& text);

// As ParseTimeSpan, but a text that does not convert gives nothing instead of 0.
std::optional<double> TryParseTimeSpan(const std::string& text);

// A delay typed on a command line: a time span text ("00h00m05s000ms"), or amounts with
// units in the order h, m, s, ms ("5s", "1m30s", "250ms", "2h"). Nothing for anything else,
// or for a negative delay.
std::optional<double> ParseDelayArgument(const std::string& text);

// The 14-character text of a delay in whole milliseconds ("00h00m05s000ms"); nothing for a
// negative delay or one of 100 hours or more, which the text cannot hold.
std::optional<std::string> TimeSpanText(double ms);

// One press of Up or Down on the digit right of the caret, odometer style.
TStepResult StepTimeSpan(const std::string& text, int caret, TStepKey key);

// A delay in milliseconds as the nearest integer, halves to even.
long long RoundDelay(double ms);

} // namespace orlavec
