/*
 * Converts delays between milliseconds and the fixed 14-character text, and edits that text one
 * digit at a time. Parsing cuts the text at fixed offsets and converts each field strictly;
 * command-line delays may also be amounts with units. Formatting rounds first and then splits the
 * whole number into fields. Stepping works on the characters themselves, with a table that gives
 * each position its largest digit and the position it carries to.
 */
#include "core/TimeSpan.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>

namespace orlavec {

namespace {

// Strict integer conversion: leading blanks, then a signed decimal or a "$" hex number
// that fills the rest of the field. Anything else fails.
std::optional<std::int64_t> StrToIntStrict(const std::string& field) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') {
        ++i;
    }
    if (i == field.size()) {
        return std::nullopt;
    }
    bool negative = false;
    int base = 10;
    if (field[i] == '$') {
        base = 16;
        ++i;
    } else if (field[i] == '+' || field[i] == '-') {
        negative = field[i] == '-';
        ++i;
    }
    // A lone sign or a lone "$" has no digits and fails here, instead of counting as 0.
    if (i == field.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            // Blanks are accepted only in front: " 5" gives 5, but "5 " fails.
            return std::nullopt;
        }
        value = value * base + digit;
    }
    return negative ? -value : value;
}

// substr throws when its start lies past the end, so a text too short for a field gives an empty
// one, which StrToIntStrict then rejects.
std::string Field(const std::string& text, std::size_t from, std::size_t length) {
    if (from >= text.size()) {
        return {};
    }
    return text.substr(from, length);
}

struct TDigitRule {
    char Largest;
    int Carry; // -1: none
};

// Indexed by caret position; Largest 0 marks a letter position.
constexpr TDigitRule kDigitRules[14] = {
    {'2', -1}, {'3', 0}, {0, -1},  {'5', 1}, {'9', 3},  {0, -1}, {'5', 4},
    {'9', 6},  {0, -1},  {'9', 7}, {'9', 9}, {'9', 10}, {0, -1}, {0, -1},
};

// Up on the last seconds digit (position 7) of "00h00m59s000ms" turns the 9 into 0 and carries to
// position 6, where 5 becomes 0 and carries to 4, giving "00h01m00s000ms". The carry skips the
// letters. Past the leftmost digit the text wraps: Down on the last digit of an all-zero time
// gives "23h59m59s999ms".
void StepDigit(std::string& text, int pos, bool up) {
    while (pos >= 0) {
        const TDigitRule rule = kDigitRules[pos];
        const char c = text[static_cast<std::size_t>(pos)];
        const int d = (c >= '0' && c <= '9') ? c - '0' : 0;
        const int largest = rule.Largest - '0';
        if (up) {
            if (d + 1 <= largest) {
                text[static_cast<std::size_t>(pos)] = static_cast<char>('0' + d + 1);
                return;
            }
            text[static_cast<std::size_t>(pos)] = '0';
        } else {
            if (d >= 1) {
                text[static_cast<std::size_t>(pos)] = static_cast<char>('0' + d - 1);
                return;
            }
            text[static_cast<std::size_t>(pos)] = rule.Largest;
        }
        pos = rule.Carry;
    }
}

} // namespace

// The letters between the fields are not looked at, and a field may exceed its usual range: 90 in
// the minutes counts as 5400000 ms. One field that fails makes the whole text fail.
std::optional<double> TryParseTimeSpan(const std::string& text) {
    const auto hours = StrToIntStrict(Field(text, 0, 2));
    const auto minutes = StrToIntStrict(Field(text, 3, 2));
    const auto seconds = StrToIntStrict(Field(text, 6, 2));
    const auto millis = StrToIntStrict(Field(text, 9, 3));
    if (!hours || !minutes || !seconds || !millis) {
        return std::nullopt;
    }
    // Exactly what the extended-precision formula gives for every text that fits the fields.
    return static_cast<double>(*hours * 3600000 + *minutes * 60000 + *seconds * 1000 + *millis);
}

double ParseTimeSpan(const std::string& text) {
    return TryParseTimeSpan(text).value_or(0);
}

std::optional<double> ParseDelayArgument(const std::string& text) {
    if (text.size() == 14 && text[2] == 'h' && text[5] == 'm' && text[8] == 's' &&
        text.compare(12, 2, "ms") == 0) {
        const auto ms = TryParseTimeSpan(text);
        // A field may carry a minus sign, as in "-1h00m00s000ms", so the sum has to be checked as
        // well.
        if (!ms || *ms < 0) {
            return std::nullopt;
        }
        return ms;
    }
    static constexpr struct {
        const char* Unit;
        long long Factor;
    } kUnits[] = {{"h", 3600000}, {"m", 60000}, {"s", 1000}, {"ms", 1}};
    std::size_t i = 0;
    std::size_t nextUnit = 0;
    long long total = 0;
    while (i < text.size()) {
        std::size_t digitsEnd = i;
        while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') {
            ++digitsEnd;
        }
        // Nine digits at most keep stoll and the multiplication by 3600000 well inside a long
        // long.
        if (digitsEnd == i || digitsEnd - i > 9) {
            return std::nullopt;
        }
        const long long amount = std::stoll(text.substr(i, digitsEnd - i));
        std::size_t unitEnd = digitsEnd;
        // The unit runs to the next digit, so a trailing blank becomes part of it and matches
        // nothing.
        while (unitEnd < text.size() && (text[unitEnd] < '0' || text[unitEnd] > '9')) {
            ++unitEnd;
        }
        const std::string unit = text.substr(digitsEnd, unitEnd - digitsEnd);
        bool known = false;
        // The search resumes after the last unit matched, which enforces the order. "1m30s"
        // matches m, then s, and gives 90000; in "30s1m" only ms is left to compare when m
        // arrives, so it fails.
        for (; nextUnit < std::size(kUnits); ++nextUnit) {
            if (unit == kUnits[nextUnit].Unit) {
                total += amount * kUnits[nextUnit].Factor;
                ++nextUnit;
                known = true;
                break;
            }
        }
        if (!known) {
            return std::nullopt; // unknown, repeated or out-of-order unit
        }
        i = unitEnd;
    }
    // nextUnit is still 0 only for an empty text. The upper limit is the largest signed 32-bit
    // number of milliseconds.
    if (nextUnit == 0 || total > 0x7FFFFFFF) {
        return std::nullopt;
    }
    return static_cast<double>(total);
}

std::optional<std::string> TimeSpanText(double ms) {
    const long long total = RoundDelay(ms);
    // The negated comparison also turns away NaN. The upper limit is tested after rounding, so
    // 359999999.5, which rounds to 360000000, is refused rather than printed with three hour
    // digits.
    if (!(ms >= 0) || total >= 100LL * 3600000) {
        return std::nullopt;
    }
    char text[80]; // room for any long long, which the compiler cannot rule out
    // For example, 90061001 ms gives "25h01m01s001ms".
    std::snprintf(text, sizeof text, "%02lldh%02lldm%02llds%03lldms", total / 3600000,
                  total / 60000 % 60, total / 1000 % 60, total % 1000);
    return std::string(text);
}

TStepResult StepTimeSpan(const std::string& text, int caret, TStepKey key) {
    TStepResult result{text, caret};
    // The caret indexes both the 14-entry table and the text, so it must lie within both.
    if (caret < 0 || caret >= 14 || static_cast<std::size_t>(caret) >= text.size()) {
        return result;
    }
    if (kDigitRules[caret].Largest == 0 || key == TStepKey::Other) {
        return result;
    }
    // A carry position past a short text cannot exist: carries only run leftwards.
    StepDigit(result.Text, caret, key == TStepKey::Up);
    return result;
}

long long RoundDelay(double ms) {
    return static_cast<long long>(std::nearbyint(ms)); // default rounding mode: halves to even
}

} // namespace orlavec
