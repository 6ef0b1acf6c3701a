/*
 * Hands out one shared record, unlocked; callers take its mutex themselves.
 */
#include "core/process_wide.hpp"

namespace kelo::core {

MimeDescriptions& mime_descriptions() {
  static auto* descriptions = new MimeDescriptions;
  return *descriptions;
}

}  // namespace kelo::core
