#pragma once
#include <string>
#include <string_view>

namespace kelo::boards {

// Removes Unicode white space (U+0009-000D, U+0020, U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029,
// U+202F, U+205F, U+3000) from both ends of UTF-8 text.
std::string trim_white_space(std::string_view text);

}  // namespace kelo::boards
