// The command table: every name once, each with its class, and the lookup finding each entry.
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "host/command_table.hpp"

namespace kelo::host {
namespace {

using C = fw::CommandClass;

// What the pages may call, with where each runs.
const std::map<std::string_view, C> kProgramCommands = {
    {"autostart_get", C::Sync},
    {"autostart_set", C::Sync},
    {"board_current", C::Async},
    {"board_delete", C::Async},
    {"board_desktop", C::Async},
    {"board_list", C::Async},
    {"board_load", C::Async},
    {"board_move_tile", C::Async},
    {"board_patch", C::Async},
    {"board_save", C::Async},
    {"board_set_current", C::Async},
    {"board_window_ready", C::Inline},
    {"calc_dir_sizes", C::AsyncPool},
    {"cancel_dir_sizes", C::Inline},
    {"canonicalize", C::Sync},
    {"clipboard_get_files", C::Sync},
    {"clipboard_set_files", C::Sync},
    {"close_desktop_window", C::Sync},
    {"close_path_lockers", C::Sync},
    {"copy_paths", C::Sync},
    {"cursor_over_other_app", C::Async},
    {"delete_paths", C::Sync},
    {"desktop_explorer_icon_size", C::Async},
    {"desktop_icons_move", C::AsyncPool},
    {"desktop_icons_snapshot", C::AsyncPool},
    {"desktop_layout_profile_save", C::Async},
    {"desktop_layout_profiles_get", C::Async},
    {"desktop_loose_get", C::Async},
    {"desktop_loose_set", C::Async},
    {"desktop_monitor_fingerprint", C::Sync},
    {"desktop_native_overlay_hidden", C::Async},
    {"desktop_recover_tiles", C::Async},
    {"desktop_screen_bounds", C::Sync},
    {"desktop_set_hit_rects", C::Sync},
    {"desktop_set_show_icons", C::AsyncPool},
    {"desktop_set_view_flags", C::AsyncPool},
    {"desktop_shell_items", C::AsyncPool},
    {"desktop_view_state", C::AsyncPool},
    {"desktop_window_open", C::Sync},
    {"double_click_time", C::Inline},
    {"drag_out", C::AsyncUi},
    {"empty_recycle_bin", C::Async},
    {"entries_for_paths", C::AsyncPool},
    {"get_thumbnail", C::Async},
    {"known_dirs", C::AsyncPool},
    {"list_dir", C::AsyncPool},
    {"move_paths", C::Sync},
    {"new_file", C::Sync},
    {"new_folder", C::Sync},
    {"open_board_window", C::Async},
    {"open_desktop_window", C::Async},
    {"open_path", C::Inline},
    {"open_shell_item", C::Sync},
    {"open_terminal", C::Sync},
    {"open_windows_settings", C::Async},
    {"pick_folder", C::AsyncPool},
    {"prune_thumbnails", C::Async},
    {"read_file_meta", C::Inline},
    {"rename_path", C::Sync},
    {"roots", C::AsyncPool},
    {"search_files", C::Sync},
    {"settings_get", C::Async},
    {"settings_set", C::Async},
    {"shell_icon", C::Async},
    {"shell_item_icon", C::Async},
    {"shell_menu_background", C::Sync},
    {"shell_menu_desktop_background", C::Sync},
    {"shell_menu_items", C::Sync},
    {"show_main_window", C::Inline},
    {"show_properties_cmd", C::Sync},
    {"smart_query", C::AsyncPool},
    {"submit_address", C::AsyncPool},
    {"transfer_cancel", C::Sync},
    {"transfer_dismiss", C::Sync},
    {"transfer_enqueue", C::Sync},
    {"transfer_list", C::Sync},
    {"trash_paths", C::Sync},
    {"unwatch_dir", C::Sync},
    {"watch_dir", C::Sync},
};

// Present only with KELO_TEST_HOOKS=1, which the tests run with.
const std::set<std::string_view> kTestOnlyCommands = {
    "test_answer_later", "test_desktop_window_state", "test_emit", "test_print", "test_window_state",
};

// Counts by name over the whole table, test-only commands included. A repeated name would not show
// in the other tests by itself: the lookup answers with the first entry, and the second would
// simply never run.
TEST(CommandTable, EveryNameOnce) {
  // The keys are views, not copies, so the table's names have to outlive the loop that fills this
  // map.
  std::map<std::string_view, int> seen;
  for (const auto& command : command_table())
    ++seen[command.name];
  for (const auto& [name, count] : seen)
    EXPECT_EQ(count, 1) << name << " is in the table " << count << " times; the lookup would keep the first";
}

// Compares the table with the list above in both directions, so that adding, removing or
// reclassifying a command fails until the list is changed with it. The class decides where a
// command's body runs, which makes a change of class a change of behaviour even when the body
// stays the same.
TEST(CommandTable, TheProgramsCommandsWithTheirClasses) {
  // A map built from a list silently drops a repeated key, so the size is checked apart: a name
  // entered twice above would give 78. A new command needs both its row and a new number here.
  ASSERT_EQ(kProgramCommands.size(), 79u);
  std::map<std::string_view, C> program;
  for (const auto& command : command_table()) {
    // Skipped by name, so the comparison comes out the same with the hooks on or off. A missing
    // test-only command is therefore not reported here.
    if (kTestOnlyCommands.contains(command.name)) continue;
    // emplace keeps the first entry of a repeated name, as the lookup does, so the class compared
    // is the one that would be used.
    program.emplace(command.name, command.cls);
  }
  // From the list to the table: finds commands that are gone or that moved to another class. The
  // missing case is split off because the iterator may not be read then.
  for (const auto& [name, cls] : kProgramCommands) {
    auto it = program.find(name);
    if (it == program.end()) {
      ADD_FAILURE() << name << " is missing";
    } else {
      // Compared as integers, so that a failure prints the two class numbers.
      EXPECT_EQ(static_cast<int>(it->second), static_cast<int>(cls)) << name << " runs in another class";
    }
  }
  // From the table to the list: finds a command that was added without a row above.
  for (const auto& [name, cls] : program)
    EXPECT_TRUE(kProgramCommands.contains(name)) << name << " is not one of the program's commands";
}

// The commands that write one document and so run one at a time in arrival order, with the reads of a
// document a reloaded page takes its start from; every other command runs without a sequence.
const std::map<std::string_view, std::string_view> kWriteSequences = {
    {"board_delete", "boards"},
    {"board_desktop", "boards"},
    {"board_move_tile", "boards"},
    {"board_patch", "boards"},
    {"board_save", "boards"},
    {"board_set_current", "boards"},
    {"settings_set", "settings.json"},
    {"settings_get", "settings.json"},
    {"desktop_layout_profile_save", "desktop-layout-profiles.json"},
    {"desktop_layout_profiles_get", "desktop-layout-profiles.json"},
    {"desktop_loose_set", "desktop-loose.json"},
    {"desktop_loose_get", "desktop-loose.json"},
    {"desktop_icons_move", "shell desktop"},
    {"desktop_set_view_flags", "shell desktop"},
    {"desktop_set_show_icons", "shell desktop"},
};

// Commands with the same sequence name run one after another, so two writers of one document given
// different names could overlap and lose a change. A getter shares the name too, so that it runs
// after the writes that arrived before it.
TEST(CommandTable, WritersOfOneDocumentShareItsSequence) {
  for (const auto& command : command_table()) {
    const auto it = kWriteSequences.find(command.name);
    // A command without a row must have an empty sequence: board_patch has to say "boards", while
    // board_list, which has no row, has to say nothing. A sequence given to a command by mistake
    // fails as well, since it would make that command wait for others.
    EXPECT_EQ(command.sequence, it == kWriteSequences.end() ? std::string_view{} : it->second)
        << command.name;
  }
  // The loop above goes over the table alone, so a row whose command was removed would never be
  // looked at; this finds it.
  for (const auto& [name, sequence] : kWriteSequences)
    EXPECT_NE(find_command(name), nullptr) << name;
}

// The lookup is asked for every entry and must return the one with the same body, not merely
// something non-null, so an index that is off by one is noticed.
TEST(CommandTable, LookupFindsEachEntryAndNothingElse) {
  for (const auto& command : command_table()) {
    const fw::Command* found = find_command(command.name);
    // ASSERT, because the next check reads through the pointer.
    ASSERT_NE(found, nullptr) << command.name;
    EXPECT_EQ(found->body, command.body) << command.name;
  }
  // Names match exactly: an empty name, a trailing blank and other letter case all find nothing,
  // and the answer is null rather than a nearest entry.
  for (std::string_view name : {"", "list_dir ", "LIST_DIR", "no_such_command"})
    EXPECT_EQ(find_command(name), nullptr) << name;
}

}  // namespace
}  // namespace kelo::host
