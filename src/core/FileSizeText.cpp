#include "core/FileSizeText.h"

#include <array>

namespace orlavec {

namespace {

constexpr std::array<const char*, 5> kUnits = {"    o", " Ko", " Mo", " Go", " To"};

std::string Grouped(std::uint64_t whole, const std::string& thousandsSeparator) {
    std::string digits = std::to_string(whole);
    if (thousandsSeparator.empty()) {
        return digits;
    }
    std::string result;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            result += thousandsSeparator;
        }
        result += digits[i];
    }
    return result;
}

} // namespace

std::string FileSizeText(std::int64_t size, const std::string& decimalSeparator,
                         const std::string& thousandsSeparator) {
    int digitsLessOne = -1;
    std::int64_t bound = 10;
    for (int i = 0; i <= 12; ++i, bound *= 10) {
        if (size < bound) {
            digitsLessOne = i;
            break;
        }
    }
    if (digitsLessOne < 0) {
        return {};
    }
    const int unit = digitsLessOne / 3;
    const int decimals = digitsLessOne % 3 == 2 ? 1 : 2;
    // The quotient size / 1024^unit is an exact binary fraction: round it in integers so that
    // halves go away from zero whatever the floating-point formatting would do.
    const std::uint64_t divisor = std::uint64_t{1} << (10 * unit);
    const std::uint64_t scale = decimals == 1 ? 10 : 100;
    const bool negative = size < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(size) : std::uint64_t(size);
    std::uint64_t whole = magnitude / divisor;
    std::uint64_t fractionDigits = (magnitude % divisor * scale * 2 + divisor) / (divisor * 2);
    if (fractionDigits == scale) {
        ++whole;
        fractionDigits = 0;
    }
    std::string fraction = std::to_string(fractionDigits);
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    // Appended piece by piece: GCC 12 at -O3 takes a literal put before a temporary string
    // for overlapping copies (-Wrestrict), a false alarm that stops a build with -Werror.
    std::string text = negative ? "-" : "";
    text += Grouped(whole, thousandsSeparator);
    text += decimalSeparator;
    text += fraction;
    text += kUnits[static_cast<std::size_t>(unit)];
    return text;
}

} // namespace orlavec
