#pragma once

#include <optional>
#include <string>

// Levels as people who set up audio read them: the meter's 0-255 scale in dBFS, where the
// scale's top is 0 dBFS. The scale is linear, so -20 dBFS lights only a tenth of it.
namespace orlavec {

inline constexpr int kFullScaleLevel = 255;

// 20 * log10(level / 255); nothing for a level of 0 or below, which is silence.
std::optional<double> LevelToDbfs(int level);

// "-9.3 dBFS" with a true minus sign and one decimal, "0.0 dBFS" at full scale, "+0.1 dBFS"
// above it, "silence" for 0.
std::string DbfsText(int level);

// The tooltips of the meter and of the threshold: "Level 87 (-9.3 dBFS)",
// "Threshold 25 (-20.2 dBFS)".
std::string LevelToolTip(int level);
std::string ThresholdToolTip(int level);

// The level nearest to a dBFS value, within 0 to 255: -12 dBFS gives 64 (255 * 10^(-12/20)
// is 64.05).
int LevelForDbfs(double dbfs);

// A decibel value as typed: a decimal number ("-20", "-20.5", "+0") followed by "dB" or
// "dBFS" in any letter case, with blanks allowed before the unit. Nothing for anything else.
std::optional<double> ParseDecibels(const std::string& text);

} // namespace orlavec
