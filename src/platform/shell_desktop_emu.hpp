#pragma once
// The emulated shell desktop: Linux has no shell desktop icon list, so its state (whether the list exists and
// is visible, the shell's values, monitors, failure switches) lives in one JSON file that stands for the
// shell. Every access holds a process mutex and an flock on "<file>.lock", re-reads the file when it changed
// on disk and writes it atomically, so that a test (or another process) can edit it under the same lock at
// any time. Schema: docs/shell-desktop-emulation.md.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace kelo::platform {

// $KELO_SHELL_EMU when set and not empty, else $XDG_STATE_HOME/com.kelo.app/shell-desktop.json.
std::filesystem::path shell_emu_path();
std::filesystem::path shell_emu_lock_path(const std::filesystem::path& state);

// Runs change on the current state (an object; {} when the file is missing or holds no JSON object) under
// both locks; when change answers true the state is written back before the locks are released. A file that
// exists but cannot be read fails with a text that names it, and is neither changed nor replaced.
std::expected<void, std::string> shell_emu_update(const std::function<bool(core::Json& state)>& change);
// The current state, read under both locks; fails as shell_emu_update does.
std::expected<core::Json, std::string> shell_emu_read();

// The shell's desktop icon list: none when it does not exist, else whether it is visible.
std::optional<bool> shell_list_view_visible();
// Shows or hides the list (failures.hide_list keeps it visible when asked to hide). Answers whether it is
// visible afterwards; none when there is no list.
std::optional<bool> shell_list_view_show(bool show);

// A value of the shell ("HideIcons", "IconSize", "ConfirmFileDelete"): none when it is not readable (absent,
// not an integer, or outside 0 .. 2^32-1).
std::optional<std::uint32_t> shell_value(const std::string& name);

// A failure switch for tests: the text under failures.<name> when it is a non-empty string.
std::optional<std::string> shell_failure(const std::string& name);

}  // namespace kelo::platform
