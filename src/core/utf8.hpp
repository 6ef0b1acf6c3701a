#pragma once
// Linux names are bytes; answers are UTF-8. Invalid sequences become U+FFFD so that they never break a
// listing.
#include <string>
#include <string_view>

namespace kelo::core {

bool is_valid_utf8(std::string_view bytes);
std::string to_valid_utf8(std::string_view bytes);

}  // namespace kelo::core
