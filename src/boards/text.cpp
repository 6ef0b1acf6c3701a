/*
 * Delegates the trimming to core and returns an owned string.
 */
#include "boards/text.hpp"

#include "core/text.hpp"

namespace kelo::boards {

std::string trim_white_space(std::string_view text) {
  return std::string(core::trim_white_space(text));
}

}  // namespace kelo::boards
