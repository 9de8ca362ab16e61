#pragma once

#include <cstddef>
#include <string>

// The tray icon's tip: what the detector is doing, since when, and on which input, so that a
// glance at the tray answers "is it listening, and what did it see last?".
namespace orlavec {

// What tray hosts show of a tip without cutting it, in characters: Windows keeps 127 of a
// tip, and the hosts of Linux desktops show one short line.
inline constexpr std::size_t kTrayTipMaxChars = 127;

struct TStateTip {
    std::string Title; // the window's caption, "Orlavec"
    bool Capturing = false;
    int StateIcon = 0; // the last event: 0 none since the start, 1 High, 2 Down
    std::string Since; // when that state began, "14:03:05"; may be empty
    std::string Input; // the input's name; may be empty
    // What is wrong with the input ("Input lost", "Input stalled"), or empty: when given, it
    // is the state, whether capturing or not, and the input is named.
    std::string Problem;
};

// "Orlavec — Signal High since 14:03:05 — Monitor of Null Output", "Orlavec — Listening
// since 09:00:00 — ...", "Orlavec — Stopped since ...", "Orlavec — Input lost since 03:12:44
// — USB Microphone" (UTF-8). A text longer than
// `maxChars` characters loses the end of the input's name first, marked with an ellipsis.
std::string StateTipText(const TStateTip& tip, std::size_t maxChars = kTrayTipMaxChars);

} // namespace orlavec
