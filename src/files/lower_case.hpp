#pragma once
// The full Unicode lower-case mapping of the root locale, for extensions and the listing's sort key: unlike
// tolower it maps every script and may change the length ("İ" becomes "i" with a combining dot).
#include <string>
#include <string_view>

namespace kelo::files {

// utf8 must be valid UTF-8 (names are made valid before they get here).
std::string lower_full(std::string_view utf8);

}  // namespace kelo::files
