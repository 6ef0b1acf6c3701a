// The commands of this subsystem, in the order of the command table.
#include "core/errors.hpp"
#include "files/address_commands.hpp"
#include "files/copy_move.hpp"
#include "files/create_rename.hpp"
#include "files/dir_sizes.hpp"
#include "files/listing.hpp"
#include "files/name_search.hpp"
#include "files/places.hpp"
#include "files/removal.hpp"
#include "files/smart_query.hpp"
#include "files/subsystem.hpp"
#include "files/transfer_queue.hpp"
#include "files/watch.hpp"
#include "framework/args.hpp"

namespace kelo::files {

namespace {

// Cannot fail: with no roots the answer is an empty array, not null.
fw::CommandResult cmd_roots(fw::Invocation&) {
  core::OrderedJson out = core::OrderedJson::array();
  for (const auto& r : roots())
    out.push_back(to_json(r));
  return out;
}

fw::CommandResult cmd_list_dir(fw::Invocation& inv) {
  fw::Args args(inv);
  auto path = args.req<std::string>("path");
  auto show_hidden = args.req<bool>("showHidden");
  // One check covers both reads above, so neither value may be used before it.
  if (!args) return args.failure();
  auto entries = list_folder(path, show_hidden);
  // The caller gets the path together with the system's own reason, as a failed command rather
  // than an empty listing.
  if (!entries) return std::unexpected("无法读取目录 " + path + ": " + core::os_error_text(entries.error()));
  // The entries are appended straight to the answer's text instead of being built up as a JSON
  // tree first. The callback holds entries by reference, so it must have run by the time this
  // function returns.
  return fw::answer_written(inv, [&](std::string& out) { append_fs_entries(out, *entries); });
}

fw::CommandResult cmd_entries_for_paths(fw::Invocation& inv) {
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  if (!args) return args.failure();
  // Unlike list_folder, this hands back a plain value with no error to test, so the command fails
  // only on bad arguments or in the writing of its answer.
  const auto entries = entries_for_paths(paths);
  return fw::answer_written(inv, [&](std::string& out) { append_fs_entries(out, entries); });
}

fw::CommandResult cmd_known_dirs(fw::Invocation&) {
  return to_json(known_dirs());
}

fw::CommandResult cmd_canonicalize(fw::Invocation& inv) {
  fw::Args args(inv);
  auto path = args.req<std::string>("path");
  if (!args) return args.failure();
  return canonicalize(path);
}

fw::CommandResult cmd_trash_paths(fw::Invocation& inv) {
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  if (!args) return args.failure();
  // Named, and declared before the work, so that it lives until the result is built; an unnamed
  // temporary would be destroyed at the semicolon, before anything was trashed. The handlers below
  // that change files depend on the same order. The empty second argument stands where copy and
  // move pass their destination folder.
  const DirSizeWrite writing(*inv.app, {}, paths);
  return write_fs_op_result(trash_paths(paths));
}

fw::CommandResult cmd_delete_paths(fw::Invocation& inv) {
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  if (!args) return args.failure();
  const DirSizeWrite writing(*inv.app, {}, paths);
  return write_fs_op_result(delete_paths(paths));
}

fw::CommandResult cmd_new_folder(fw::Invocation& inv) {
  fw::Args args(inv);
  auto path = args.req<std::string>("path");
  if (!args) return args.failure();
  // The path is passed before the folder exists, as a list of one, since the object has to be in
  // place before new_folder runs.
  const DirSizeWrite writing(*inv.app, {}, {path});
  return new_folder(path);
}

fw::CommandResult cmd_new_file(fw::Invocation& inv) {
  fw::Args args(inv);
  auto path = args.req<std::string>("path");
  if (!args) return args.failure();
  const DirSizeWrite writing(*inv.app, {}, {path});
  return new_file(path);
}

fw::CommandResult cmd_rename_path(fw::Invocation& inv) {
  fw::Args args(inv);
  auto old_path = args.req<std::string>("oldPath");
  auto new_path = args.req<std::string>("newPath");
  if (!args) return args.failure();
  // Both names are passed because a rename changes two places: the old name goes and the new one
  // appears, possibly in another folder.
  const DirSizeWrite writing(*inv.app, {}, {old_path, new_path});
  // A rename has nothing to report but its failure, so the error is passed on as it is and success
  // answers null.
  if (auto done = rename_path(old_path, new_path); !done) return std::unexpected(done.error());
  return nullptr;
}

fw::CommandResult cmd_copy_paths(fw::Invocation& inv) {
  fw::Args args(inv);
  auto sources = args.req<std::vector<std::string>>("sources");
  auto dest_dir = args.req<std::string>("destDir");
  if (!args) return args.failure();
  // Only the destination is named: copying reads the sources and leaves them where they are, so
  // their list stays empty.
  const DirSizeWrite writing(*inv.app, dest_dir, {});
  return copy_paths(sources, dest_dir);
}

fw::CommandResult cmd_move_paths(fw::Invocation& inv) {
  fw::Args args(inv);
  auto sources = args.req<std::vector<std::string>>("sources");
  auto dest_dir = args.req<std::string>("destDir");
  if (!args) return args.failure();
  // Here the sources are named as well as the destination, since a move takes the items out of
  // their old folders. Dropping them would make this the same as the copy above.
  const DirSizeWrite writing(*inv.app, dest_dir, sources);
  return move_paths(sources, dest_dir);
}

}  // namespace

// Builds the table that ties each command name to its handler and to the class it is run under.
// The handlers above that hold a DirSizeWrite are all Sync, while those that list roots, folders
// or entries are AsyncPool. Both handlers above that answer through fw::answer_written have the
// trailing true in their rows, so look at the row too when changing how a handler answers. The
// handlers from submit_address onward are not defined above but come from the included headers.
fw::CommandList commands() {
  using fw::CommandClass;
  return {
      {"roots", CommandClass::AsyncPool, cmd_roots},
      {"list_dir", CommandClass::AsyncPool, cmd_list_dir, {}, true},
      {"entries_for_paths", CommandClass::AsyncPool, cmd_entries_for_paths, {}, true},
      {"known_dirs", CommandClass::AsyncPool, cmd_known_dirs},
      {"canonicalize", CommandClass::Sync, cmd_canonicalize},
      {"trash_paths", CommandClass::Sync, cmd_trash_paths},
      {"delete_paths", CommandClass::Sync, cmd_delete_paths},
      {"new_folder", CommandClass::Sync, cmd_new_folder},
      {"new_file", CommandClass::Sync, cmd_new_file},
      {"rename_path", CommandClass::Sync, cmd_rename_path},
      {"copy_paths", CommandClass::Sync, cmd_copy_paths},
      {"move_paths", CommandClass::Sync, cmd_move_paths},
      {"submit_address", CommandClass::AsyncPool, cmd_submit_address},
      {"open_path", CommandClass::Inline, cmd_open_path},
      {"open_terminal", CommandClass::Sync, cmd_open_terminal},
      {"open_shell_item", CommandClass::Sync, cmd_open_shell_item},
      {"read_file_meta", CommandClass::Inline, cmd_read_file_meta},
      {"pick_folder", CommandClass::AsyncPool, cmd_pick_folder},
      {"smart_query", CommandClass::AsyncPool, cmd_smart_query, {}, true},
      {"search_files", CommandClass::Sync, cmd_search_files},
      {"transfer_enqueue", CommandClass::Sync, cmd_transfer_enqueue},
      {"transfer_cancel", CommandClass::Sync, cmd_transfer_cancel},
      {"transfer_list", CommandClass::Sync, cmd_transfer_list},
      {"transfer_dismiss", CommandClass::Sync, cmd_transfer_dismiss},
      {"calc_dir_sizes", CommandClass::AsyncPool, cmd_calc_dir_sizes},
      {"cancel_dir_sizes", CommandClass::Inline, cmd_cancel_dir_sizes},
      {"watch_dir", CommandClass::Sync, cmd_watch_dir},
      {"unwatch_dir", CommandClass::Sync, cmd_unwatch_dir},
  };
}

}  // namespace kelo::files
