/*
 * Command handlers that unpack named string arguments, call one file operation and turn its
 * outcome into the command's answer. Arguments are checked before the operation starts, and an
 * operation's error text is passed on as the command's error. The opening commands answer null on
 * success, while the address line, metadata and folder picker answer with a value.
 */
#include "files/address_commands.hpp"
#include "core/errors.hpp"

#include <exception>

#include "files/address.hpp"
#include "files/file_meta.hpp"
#include "files/folder_picker.hpp"
#include "files/launch.hpp"
#include "files/shell_items.hpp"
#include "files/terminals.hpp"
#include "framework/args.hpp"

namespace kelo::files {

namespace {

// Success has no value to report, so it becomes null; the error text passes through unchanged.
fw::CommandResult null_or_error(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  return nullptr;
}

}  // namespace

fw::CommandResult cmd_submit_address(fw::Invocation& inv) {
  fw::Args args(inv);
  auto input = args.req<std::string>("input");
  auto current_dir = args.req<std::string>("currentDir");
  // One check after both reads covers either argument; input and current_dir are used only past
  // this point.
  if (!args) return args.failure();
  // Ordinary failures come back in result; the catch turns standard exceptions, such as one from
  // building the JSON answer, into an error text as well.
  try {
    auto result = submit_address(input, current_dir);
    if (!result) return std::unexpected(result.error());
    return to_json(*result);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("地址栏操作失败：") + core::exception_text(e));
  }
}

fw::CommandResult cmd_open_path(fw::Invocation& inv) {
  fw::Args args(inv);
  auto path = args.req<std::string>("path");
  if (!args) return args.failure();
  return null_or_error(open_path(path));
}

fw::CommandResult cmd_open_terminal(fw::Invocation& inv) {
  fw::Args args(inv);
  auto path = args.req<std::string>("path");
  if (!args) return args.failure();
  return null_or_error(open_terminal(path));
}

fw::CommandResult cmd_open_shell_item(fw::Invocation& inv) {
  fw::Args args(inv);
  auto key = args.req<std::string>("key");
  if (!args) return args.failure();
  return null_or_error(open_shell_item(key));
}

fw::CommandResult cmd_read_file_meta(fw::Invocation& inv) {
  fw::Args args(inv);
  auto path = args.req<std::string>("path");
  if (!args) return args.failure();
  auto meta = read_file_meta(path);
  if (!meta) return std::unexpected(meta.error());
  return to_json(*meta);
}

fw::CommandResult cmd_pick_folder(fw::Invocation& inv) {
  fw::Args args(inv);
  auto title = args.req<std::string>("title");
  if (!args) return args.failure();
  auto folder = pick_folder(inv.label, title);
  if (!folder) return std::unexpected(folder.error());
  return *folder;
}

}  // namespace kelo::files
