/*
 * Validates by explicit length, so an embedded NUL also counts as invalid, and copies valid input
 * unchanged before resorting to GLib's repairing copy.
 */
#include "core/utf8.hpp"

#include <glib.h>

#include "core/glib_ptr.hpp"

namespace kelo::core {

bool is_valid_utf8(std::string_view bytes) {
  return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return take_gstring(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
}

}  // namespace kelo::core
