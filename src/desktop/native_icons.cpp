/*
 * Hides the shell's desktop icon list and later gives it back, with a marker file as the record
 * that it is hidden. Hiding writes the marker, hides the list and starts a background guard that
 * hides it again whenever it reappears; restoring sets the visibility and deletes the marker,
 * which also tells the guard to stop. One process-wide lock covers each of these steps, so the
 * guard never acts halfway through a hide or a restore.
 */
#include "desktop/native_icons.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/state_file.hpp"
#include "core/unique_fd.hpp"
#include "desktop/process_wide.hpp"
#include "framework/runtime.hpp"
#include "platform/paths.hpp"
#include "platform/shell_desktop_emu.hpp"

namespace kelo::desktop {

namespace {

// Callers hold the icon lock, so the answer stays true against other threads here until they
// release it.
bool marker_exists() {
  struct stat st {};
  return ::lstat(hidden_marker_path().c_str(), &st) == 0;
}

// Created exclusively and never through a link; a half-written marker is removed again, so that a marker on
// disk always reads as one.
std::expected<void, std::string> write_marker(const std::filesystem::path& path, const std::string& bytes) {
  core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(core::last_os_error_text());
  const auto fail = [&](int err) -> std::expected<void, std::string> {
    // The failed file is closed before it is unlinked. The caller passes errno in by value, so
    // these calls cannot change the error reported.
    fd.reset();
    ::unlink(path.c_str());
    return std::unexpected(core::os_error_text(err));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of nothing would loop for ever; it is reported as the device being full.
    if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result decides too.
  if (const int err = fd.close()) return fail(err);
  return {};
}

void guard_loop() {
  fw::name_this_thread(kGuardThreadName);
  for (;;) {
    std::this_thread::sleep_for(kGuardPeriod);
    std::lock_guard lock(native_icons_lock());
    if (!marker_exists()) {
      // Cleared under the lock that hiding also holds: a later hide either sees no guard and
      // starts one, or has its new marker found by the guard still running. A restore and a hide
      // within one period therefore keep the same thread.
      native_icon_guard_running().store(false);
      return;
    }
    if (find_desktop_list_view() && platform::shell_list_view_visible().value_or(false))
      platform::shell_list_view_show(false);
  }
}

void start_guard() {
  // The exchange lets one caller through; others find true and leave.
  if (native_icon_guard_running().exchange(true)) return;
  try {
    std::thread(guard_loop).detach();
  } catch (const std::system_error&) {
    // A later opening must be able to start one.
    native_icon_guard_running().store(false);
  }
}

std::expected<void, std::string> hide_locked() {
  if (!find_desktop_list_view())
    return std::unexpected(std::string("找不到桌面原生图标列表（SysListView32）"));
  // An existing marker is kept, because the list may already be hidden by this layer and looking
  // again would record the wrong original state.
  if (!marker_exists()) {
    const bool list_visible = platform::shell_list_view_visible().value_or(false);
    const auto hide_icons = platform::shell_value("HideIcons");
    // A hidden list counts as originally hidden only when HideIcons is set and not zero. Hidden
    // with HideIcons 0 or absent still records true.
    const bool original_visible = list_visible || !(hide_icons && *hide_icons != 0);
    const auto path = hidden_marker_path();
    if (path.has_parent_path()) {
      std::error_code ec;
      std::filesystem::create_directories(path.parent_path(), ec);
      if (ec) return std::unexpected("无法创建配置目录：" + core::os_error_text(ec));
    }
    // Written before the list is hidden, so a crash in between leaves a record to restore from.
    if (auto written = write_marker(path, hidden_marker_text(original_visible)); !written)
      return std::unexpected("无法记录桌面图标显隐状态：" + written.error());
  }
  // No answer is treated like a list still visible. The marker stays, and the guard is not
  // started.
  if (platform::shell_list_view_show(false).value_or(true))
    return std::unexpected(std::string("隐藏桌面原生图标失败"));
  start_guard();
  return {};
}

}  // namespace

std::filesystem::path hidden_marker_path() {
  return platform::data_dir() / "desktop-native-hidden.json";
}

std::string hidden_marker_text(bool original_visible) {
  return original_visible ? R"({"original_visible":true})" : R"({"original_visible":false})";
}

std::optional<bool> parse_hidden_marker(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF") || core::json_nesting_depth(text) > core::kMaxJsonDepth)
    return std::nullopt;
  // The parsed object keeps one value per key, so repeats must be counted while parsing.
  // {"original_visible":true,"original_visible":false} counts 2 and is refused; the same key in a
  // nested object has a greater depth and is not counted.
  int occurrences = 0;
  core::Json parsed;
  try {
    parsed = core::Json::parse(text, [&](int depth, core::Json::parse_event_t event, core::Json& value) {
      if (event == core::Json::parse_event_t::key && depth == 1 && value == "original_visible") ++occurrences;
      return true;
    });
  } catch (const core::Json::exception&) {
    return std::nullopt;
  }
  if (parsed.is_object()) {
    if (occurrences != 1) return std::nullopt;
    const core::Json& value = parsed.at("original_visible");
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
  }
  // A one-element array such as [true] is accepted as well.
  if (parsed.is_array() && parsed.size() == 1 && parsed[0].is_boolean()) return parsed[0].get<bool>();
  return std::nullopt;
}

std::mutex& native_icons_lock() {
  return process_wide().native_icons;
}

std::atomic<bool>& native_icon_guard_running() {
  return process_wide().native_icon_guard_running;
}

bool find_desktop_list_view() {
  return platform::shell_list_view_visible().has_value();
}

std::expected<void, std::string> hide_native_icons() {
  std::expected<void, std::string> outcome;
  {
    std::lock_guard lock(native_icons_lock());
    outcome = hide_locked();
  }
  if (!outcome) std::fprintf(stderr, "未能隐藏桌面原生图标：%s\n", outcome.error().c_str());
  return outcome;
}

void restore_native_icons() {
  std::lock_guard lock(native_icons_lock());
  if (!marker_exists()) return;
  const auto path = hidden_marker_path();
  std::optional<bool> original_visible;
  if (auto text = core::read_state_file(path, core::kSmallFileCap))
    original_visible = parse_hidden_marker(*text);
  const auto hide_icons = platform::shell_value("HideIcons");
  if (find_desktop_list_view()) {
    // The present HideIcons setting outranks the marker: with the marker true and HideIcons 1 the
    // list stays hidden. With neither usable the icons are shown.
    const bool show = hide_icons ? *hide_icons == 0 : original_visible.value_or(true);
    platform::shell_list_view_show(show);
  }
  std::error_code ec;
  // The marker goes even when no list was found, and a failed removal is ignored.
  std::filesystem::remove(path, ec);
}

}  // namespace kelo::desktop
