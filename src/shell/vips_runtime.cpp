#include "shell/vips_runtime.hpp"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "core/glib_ptr.hpp"
#include "core/loaded_library.hpp"

namespace kelo::shell {

namespace {

// The library's ABI version, which is also the number in its file name.
constexpr int kAbi = VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE;

const VipsCalls* load_library() {
  void* library = dlopen(("libvips.so." + std::to_string(kAbi)).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  decltype(&::vips_init) init = nullptr;
  decltype(&::vips_version) version = nullptr;
  decltype(&::vips_cache_set_max) cache_set_max = nullptr;
  decltype(&::vips_concurrency_set) concurrency_set = nullptr;
  static VipsCalls calls{};
  const bool bound =
      core::bind_function(library, "vips_init", init) &&
      core::bind_function(library, "vips_version", version) &&
      core::bind_function(library, "vips_cache_set_max", cache_set_max) &&
      core::bind_function(library, "vips_concurrency_set", concurrency_set) &&
      core::bind_function(library, "vips_source_new_from_descriptor", calls.source_new_from_descriptor) &&
      core::bind_function(library, "vips_pngload_source", calls.pngload_source) &&
      core::bind_function(library, "vips_jpegload_source", calls.jpegload_source) &&
      core::bind_function(library, "vips_gifload_source", calls.gifload_source) &&
      core::bind_function(library, "vips_webpload_source", calls.webpload_source) &&
      core::bind_function(library, "vips_colourspace", calls.colourspace) &&
      core::bind_function(library, "vips_extract_band", calls.extract_band) &&
      core::bind_function(library, "vips_cast", calls.cast) &&
      core::bind_function(library, "vips_format_sizeof", calls.format_sizeof) &&
      core::bind_function(library, "vips_image_write_to_memory", calls.image_write_to_memory) &&
      core::bind_function(library, "vips_image_new_from_memory", calls.image_new_from_memory) &&
      core::bind_function(library, "vips_copy", calls.copy) &&
      core::bind_function(library, "vips_pngsave_buffer", calls.pngsave_buffer) &&
      core::bind_function(library, "vips_error_buffer_copy", calls.error_buffer_copy);
  // The check VIPS_INIT makes: a library of another ABI lays out its records differently.
  if (!bound || version(3) - version(5) != kAbi || init("kelo") != 0) return nullptr;
  cache_set_max(0);
  // Requests already run in parallel on the runtime's workers; one thread per picture avoids
  // oversubscribing the cores.
  concurrency_set(1);
  return &calls;
}

}  // namespace

const VipsCalls* ensure_vips() {
  static std::once_flag once;
  static const VipsCalls* calls = nullptr;
  std::call_once(once, [] { calls = load_library(); });
  return calls;
}

std::string take_vips_error(const std::string& what) {
  const VipsCalls* vips = ensure_vips();
  std::string text = vips ? core::take_gstring(vips->error_buffer_copy()) : std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  // The library speaks English: its words stay only as the detail after ours.
  return text.empty() ? what : what + "（" + text + "）";
}

}  // namespace kelo::shell
