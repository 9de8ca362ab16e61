/*
 * Converts between the linear 0-255 meter scale and decibels in both directions, using stateless
 * functions. For display, LevelToDbfs computes the figure, DbfsText formats it and the tooltips
 * wrap that text. For input, ParseDecibels turns typed text into a number, and LevelForDbfs turns
 * such a number into a level.
 */
#include "core/LevelText.h"

#include "core/AsciiCase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace orlavec {

namespace {

constexpr const char* kMinusSign = "\xE2\x88\x92"; // U+2212, as typography writes it

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<double> LevelToDbfs(int level) {
    if (level <= 0) {
        return std::nullopt;
    }
    return 20.0 * std::log10(static_cast<double>(level) / kFullScaleLevel);
}

std::string DbfsText(int level) {
    const std::optional<double> dbfs = LevelToDbfs(level);
    if (!dbfs) {
        return "silence";
    }
    // Tenths as a whole number first, so that -0.04 shows as 0.0 and not as a negative zero.
    const long long tenths = std::llround(*dbfs * 10);
    char digits[32];
    // The sign is printed separately because integer division loses it: level 243 is about -0.42
    // dBFS, so tenths is -4, and -4 / 10 is plain 0.
    std::snprintf(digits, sizeof digits, "%lld.%lld", std::llabs(tenths) / 10,
                  std::llabs(tenths) % 10);
    const char* sign = tenths < 0 ? kMinusSign : (tenths > 0 ? "+" : "");
    return std::string(sign) + digits + " dBFS";
}

std::string LevelToolTip(int level) {
    return "Level " + std::to_string(level) + " (" + DbfsText(level) + ")";
}

std::string ThresholdToolTip(int level) {
    return "Threshold " + std::to_string(level) + " (" + DbfsText(level) + ")";
}

int LevelForDbfs(double dbfs) {
    const double level = kFullScaleLevel * std::pow(10.0, dbfs / 20.0);
    // Capping before lround keeps an infinite or huge result out of the integer conversion. Very
    // low values round to 0: -60 dBFS gives 0.255.
    if (!(level < kFullScaleLevel)) { // also catches a value that is not a number
        return kFullScaleLevel;
    }
    return std::max(0, static_cast<int>(std::lround(level)));
}

std::optional<double> ParseDecibels(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    const std::size_t digitsStart = i;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    std::size_t digits = i - digitsStart;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fractionStart = i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
        digits += i - fractionStart;
    }
    // Digits on both sides of the point count together, so "5.dB" and ".5dB" pass while "-dB" and
    // ".dB" do not. At least one digit also means text[0] below exists.
    if (digits == 0 || digits > 12) {
        return std::nullopt;
    }
    // from_chars reads the same whatever the locale's decimal point; it takes no '+'.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    double value = 0;
    // The number must end exactly where the scan stopped, so an exponent is never read: in "1e5dB"
    // the unit becomes "e5dB" and is refused.
    if (std::from_chars(first, text.data() + i, value).ptr != text.data() + i) {
        return std::nullopt;
    }
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    const std::string_view unit = std::string_view(text).substr(i);
    if (!SameIgnoringAsciiCase(unit, "db") && !SameIgnoringAsciiCase(unit, "dbfs")) {
        return std::nullopt;
    }
    return value;
}

} // namespace orlavec
