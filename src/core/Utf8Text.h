#pragma once

#include <string>
#include <string_view>

namespace orlavec {

// `bytes` as UTF-8 text: each byte that is not part of a sequence becomes U+FFFD. File names
// and arguments are bytes; what the program prints about them is text.
std::string ValidUtf8(std::string_view bytes);

} // namespace orlavec
