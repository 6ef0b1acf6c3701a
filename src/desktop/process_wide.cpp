/*
 * Builds the record once, even when several threads make the first call together.
 */
#include "desktop/process_wide.hpp"

namespace kelo::desktop {

ProcessWide& process_wide() {
  static auto* records = new ProcessWide;
  return *records;
}

}  // namespace kelo::desktop
