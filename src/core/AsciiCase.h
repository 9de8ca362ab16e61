#pragma once

#include <string_view>

namespace orlavec {

// Equal but for the case of ASCII letters: how Windows compares INI names and version
// resource keys, whatever the user's locale.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace orlavec
