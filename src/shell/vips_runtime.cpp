#include "shell/vips_runtime.hpp"

#include <vips/vips.h>

#include <mutex>

#include "core/glib_ptr.hpp"

namespace kelo::shell {

void ensure_vips() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("kelo") != 0) return;
    vips_cache_set_max(0);
    // Requests already run in parallel on the runtime's workers; one thread per picture avoids
    // oversubscribing the cores.
    vips_concurrency_set(1);
  });
}

std::string take_vips_error(const std::string& fallback) {
  std::string text = core::take_gstring(vips_error_buffer_copy());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text.empty() ? fallback : text;
}

}  // namespace kelo::shell
