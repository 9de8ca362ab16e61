#pragma once

#include <cstdint>
#include <string>

namespace orlavec {

// A file size for people, in French units: bytes up to 999 ("    o"), then kilo, mega, giga
// and tera (" Ko", " Mo", " Go", " To", steps of 1024) chosen by the number of decimal digits,
// with 2 decimals for 1 or 2 digits before the point and 1 decimal for 3: 12,345 gives
// "12.06 Ko", 999,999 "976.6 Ko", 1,000,000 "0.95 Mo". Halves round away from zero. Sizes of 14
// digits and more give an empty text. The separators are the locale's.
std::string FileSizeText(std::int64_t size, const std::string& decimalSeparator,
                         const std::string& thousandsSeparator = {});

} // namespace orlavec
