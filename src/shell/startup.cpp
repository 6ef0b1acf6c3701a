/*
 * Fills in the cache folder before the state is handed to the app, so commands find dir already
 * set.
 */
#include "shell/subsystem.hpp"

#include <memory>

#include "framework/app.hpp"
#include "platform/paths.hpp"
#include "shell/thumbnail_state.hpp"

namespace kelo::shell {

void startup(fw::App& app) {
  auto state = std::make_shared<ThumbnailState>();
  state->dir = platform::thumbnail_cache_dir();
  std::error_code ignored;
  // Passing an error_code keeps a failed creation from throwing.
  std::filesystem::create_directories(state->dir, ignored);
  app.manage(std::move(state));
}

}  // namespace kelo::shell
