/*
 * Joins the subsystems' command lists into one table on first use and finds commands in it by
 * exact name through a hash index.
 */
#include "host/command_table.hpp"

#include <unordered_map>

#include "boards/subsystem.hpp"
#include "desktop/subsystem.hpp"
#include "files/subsystem.hpp"
#include "host/subsystem.hpp"
#include "shell/subsystem.hpp"

namespace kelo::host {

const fw::CommandList& command_table() {
  // Built once and then constant. The index below keeps pointers to these entries, so the list
  // must never grow or be reordered afterwards.
  static const fw::CommandList table = [] {
    fw::CommandList all;
    for (auto&& part : {host_commands(), files::commands(), boards::commands(), desktop::commands(),
                        shell::commands(), test_hook_commands()}) {
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }();
  return table;
}

const fw::Command* find_command(std::string_view name) {
  static const auto index = [] {
    std::unordered_map<std::string_view, const fw::Command*> map;
    for (const auto& command : command_table())
      map.emplace(command.name, &command);
    // emplace keeps the first entry for a repeated name, so the earlier list in the order above
    // wins.
    return map;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace kelo::host
