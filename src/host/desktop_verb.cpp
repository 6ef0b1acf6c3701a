/*
 * Writes a launcher entry for the new-tile verb and offers the same verb in the program's own
 * desktop menu. The two halves meet only at the entry's path: registering creates the file there,
 * and the menu item counts as registered while a regular file exists there. The launcher starts
 * the program with a switch, whereas the menu item calls the request function directly with its
 * point.
 */
#include "host/desktop_verb.hpp"

#include <cstdio>

#include "core/atomic_write.hpp"
#include "core/errors.hpp"
#include "desktop/new_tile_request.hpp"
#include "platform/current_exe.hpp"
#include "platform/desktop_entry.hpp"
#include "platform/paths.hpp"
#include "shell/desktop_menu_verbs.hpp"

namespace kelo::host {

std::filesystem::path desktop_verb_entry_path() {
  return platform::data_home() / "applications" / "kelo-new-tile.desktop";
}

std::string desktop_verb_entry(const std::filesystem::path& program) {
  std::string entry = "[Desktop Entry]\nType=Application\nName=";
  entry += platform::entry_string("新建 Kelo 格子");
  // The program file itself is named as the icon.
  entry += "\nIcon=" + platform::entry_string(program.string());
  // Always quoted, so a path with spaces remains one argument; the switch stays outside the
  // quotation marks as an argument of its own.
  entry += "\nExec=" + platform::exec_argument(program.string(), /*always_quote=*/true) + " --new-tile-at";
  entry += "\nTerminal=false\nNoDisplay=false\nCategories=Utility;\n";
  return entry;
}

void register_desktop_verb() {
  auto program = platform::current_exe_path();
  // Returns before the disk is touched, so an entry from an earlier start is left as it was.
  if (!program) {
    std::fprintf(stderr, "桌面右键菜单未注册：无法定位程序路径（%s）\n",
                 core::os_error_text(program.error()).c_str());
    return;
  }
  const auto path = desktop_verb_entry_path();
  std::error_code ec;
  // A folder that already exists sets no error here.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    std::fprintf(stderr, "桌面右键菜单未注册：无法创建启动器文件夹（%s）\n", core::os_error_text(ec).c_str());
    return;
  }
  auto written = core::atomic_write(path, desktop_verb_entry(*program), "desktop.tmp");
  if (!written) std::fprintf(stderr, "桌面右键菜单命令未注册（%s）\n", written.error().text().c_str());
}

void offer_desktop_verb(fw::App& app) {
  shell::add_desktop_background_verb(
      app, {.verb = "kelo-new-tile",
            .label = "新建 Kelo 格子",
            .registered =
                [] {
                  // The error code overload does not throw; a path that cannot be examined simply
                  // counts as not registered.
                  std::error_code ec;
                  return std::filesystem::is_regular_file(desktop_verb_entry_path(), ec);
                },
            // As with the switch, a request that cannot be written is dropped without a word.
            .run = [](std::int32_t x, std::int32_t y) { (void)desktop::request_new_tile_at(x, y); }});
}

}  // namespace kelo::host
