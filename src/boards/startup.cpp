#include "boards/subsystem.hpp"

#include <filesystem>
#include <memory>

#include "boards/migration.hpp"
#include "boards/store.hpp"
#include "framework/app.hpp"
#include "platform/paths.hpp"

namespace kelo::boards {

void startup(fw::App& app) {
  const std::filesystem::path data = platform::data_dir();
  auto store = std::make_shared<BoardStore>();
  store->boards_dir = data / "boards";
  store->members_path = data / "desktop.json";
  // A folder that cannot be made shows up later as read and write errors of the boards themselves.
  std::error_code ec;
  std::filesystem::create_directories(store->boards_dir, ec);
  migrate_desktop_member_boards(*store);
  app.manage(std::move(store));
}

}  // namespace kelo::boards
