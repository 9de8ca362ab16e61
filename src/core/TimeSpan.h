#pragma once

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

// One press of Up or Down on the digit right of the caret, odometer style.
TStepResult StepTimeSpan(const std::string& text, int caret, TStepKey key);

// A delay in milliseconds as the nearest integer, halves to even.
long long RoundDelay(double ms);

} // namespace orlavec
