/*
 * Builds the tray tip as a title, a state and an optional start time, followed by the input's name
 * when that is wanted and fits. Problem outranks Capturing, and StateIcon matters only while
 * capturing. Lengths are counted in UTF-8 characters, not bytes, so that a cut never splits one.
 */
#include "core/StateTip.h"

#include <algorithm>

namespace orlavec {

namespace {

constexpr const char* kDash = " \xE2\x80\x94 "; // an em dash between spaces
constexpr const char* kEllipsis = "\xE2\x80\xA6";

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t CharCount(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += IsContinuation(c) ? 0 : 1;
    }
    return count;
}

// The first `chars` characters of a UTF-8 text.
std::string FirstChars(const std::string& text, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i) {
        // seen advances only on lead bytes, so the loop stops at the start of character chars + 1
        // and keeps every continuation byte of the last one wanted.
        if (!IsContinuation(text[i]) && seen++ == chars) {
            break;
        }
    }
    return text.substr(0, i);
}

} // namespace

std::string StateTipText(const TStateTip& tip, std::size_t maxChars) {
    std::string state = "Stopped";
    if (!tip.Problem.empty()) {
        state = tip.Problem;
    } else if (tip.Capturing) {
        state =
            tip.StateIcon == 1 ? "Signal High" : (tip.StateIcon == 2 ? "Signal Down" : "Listening");
    }
    std::string head = tip.Title + kDash + state;
    if (!tip.Since.empty()) {
        head += " since " + tip.Since;
    }
    if ((!tip.Capturing && tip.Problem.empty()) || tip.Input.empty()) {
        return FirstChars(head, maxChars);
    }
    const std::string whole = head + kDash + tip.Input;
    if (CharCount(whole) <= maxChars) {
        return whole;
    }
    // The extra 1 is the ellipsis: with maxChars 40 and 30 characters up to the second dash, room
    // is 9, and 30 + 9 + 1 = 40. The inner min keeps the unsigned subtraction from wrapping.
    const std::size_t room = maxChars - std::min(maxChars, CharCount(head + kDash) + 1);
    if (room == 0) {
        return FirstChars(head, maxChars);
    }
    return head + kDash + FirstChars(tip.Input, room) + kEllipsis;
}

} // namespace orlavec
