/*
 * Names cache files and tracks which stems are being produced; a successful begin_generating must
 * be paired with end_generating, or the stem stays claimed.
 */
#include "shell/thumbnail_state.hpp"

namespace kelo::shell {

std::filesystem::path cache_file_path(const ThumbnailState& state, std::string_view stem) {
  return state.dir / (std::string(stem) + ".png");
}

bool begin_generating(ThumbnailState& state, const std::string& stem) {
  std::lock_guard lock(state.mutex);
  // insert reports false for a stem already present.
  return state.generating.insert(stem).second;
}

void end_generating(ThumbnailState& state, const std::string& stem) {
  std::lock_guard lock(state.mutex);
  state.generating.erase(stem);
}

}  // namespace kelo::shell
