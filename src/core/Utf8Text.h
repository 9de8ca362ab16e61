#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orlavec {

// The length of the UTF-8 sequence at the start of `bytes`, or 0 when there is none there:
// overlong forms, surrogates, code points past U+10FFFF and cut sequences are not UTF-8.
std::size_t Utf8SequenceLength(std::string_view bytes);

// `bytes` as UTF-8 text: each byte that is not part of a sequence becomes U+FFFD. File names
// and arguments are bytes; what the program prints about them is text.
std::string ValidUtf8(std::string_view bytes);

} // namespace orlavec
