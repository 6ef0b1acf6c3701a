/*
 * Keeps the emulated shell's state in one JSON file, with a cached copy shared by the process.
 * Reads and writes both pass through shell_emu_update, which takes the process mutex, then the
 * file lock, refreshes the cache and runs the caller's change on a copy. The typed readers work on
 * the copy that shell_emu_read returns. The mutex is not recursive, so a change callback must not
 * call back into these functions.
 */
#include "platform/shell_desktop_emu.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "core/atomic_write.hpp"
#include "core/errors.hpp"
#include "core/state_file.hpp"
#include "core/unique_fd.hpp"
#include "platform/paths.hpp"
#include "platform/process_wide.hpp"

namespace kelo::platform {

namespace {

// Holds an exclusive flock from construction to destruction. The constructor reports failure only
// through error(), which must be tested before the lock is relied on.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& path) {
    // A failure to create the folder is not reported here, because the open below then fails and
    // gives the reason.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // O_CLOEXEC matters for the lock itself: a started program that inherited the descriptor would
    // keep the flock held after this object is gone.
    fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_) {
      error_ = core::last_os_error_text();
      return;
    }
    // Waits as long as another holder keeps the lock; a signal that interrupts the wait only
    // restarts it.
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error_ = core::last_os_error_text();
      break;
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  const std::optional<std::string>& error() const { return error_; }

 private:
  core::UniqueFd fd_;  // closing releases the flock
  std::optional<std::string> error_;
};

std::string unreadable_text(const std::filesystem::path& path, const std::string& reason) {
  return "cannot read the shell desktop state " + path.string() + ": " + reason;
}

// Brings the cache in step with the file; a missing file or one that is not a JSON object reads as {}. A file
// that is there but cannot be read is an error: reading it as {} would let the next write replace what it
// holds.
std::expected<void, std::string> refresh(ShellEmuState& c, const std::filesystem::path& path) {
  // An identity taken under another path says nothing about this file, so a changed KELO_SHELL_EMU
  // forces a new read.
  if (c.path != path) c.identity.reset();
  c.path = path;
  if (c.identity && core::file_identity(path) == c.identity) return {};
  // Cleared before reading, so that a failed read leaves nothing that could pass for a current
  // cache.
  c.identity.reset();
  c.state = core::Json::object();
  auto text = core::read_state_file(path, core::kDocumentCap);
  if (!text) {
    if (text.error().missing()) return {};
    return std::unexpected(unreadable_text(path, text.error().text));
  }
  const auto identity = core::file_identity(path);
  if (!identity) return {};
  auto parsed = core::parse_json(*text);
  // Text that is not a JSON object is cached as {} together with its identity, so it is not parsed
  // again until the file changes.
  c.state = parsed && parsed->is_object() ? std::move(*parsed) : core::Json::object();
  c.identity = identity;
  return {};
}

const core::Json* member(const core::Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::filesystem::path shell_emu_path() {
  if (const char* env = std::getenv("KELO_SHELL_EMU"); env && *env) return env;
  return state_home() / "com.kelo.app" / "shell-desktop.json";
}

// Appends to the whole name, giving shell-desktop.json.lock. A flock belongs to the opened file,
// so one taken on the state file itself would stop guarding the path once that file was replaced.
std::filesystem::path shell_emu_lock_path(const std::filesystem::path& state) {
  auto lock = state;
  lock += ".lock";
  return lock;
}

std::expected<void, std::string> shell_emu_update(const std::function<bool(core::Json& state)>& change) {
  const auto path = shell_emu_path();
  ShellEmuState& emu = shell_emu_state();
  // The mutex guards the cached copy between threads, the file lock guards the file between
  // processes. Both are held until return, and the file lock is released first.
  std::lock_guard process_lock(emu.mutex);
  FileLock file_lock(shell_emu_lock_path(path));
  if (file_lock.error()) return std::unexpected(*file_lock.error());
  if (auto fresh = refresh(emu, path); !fresh) return std::unexpected(fresh.error());
  // The change edits a copy, so the cache keeps what was read when the change answers false or the
  // write fails.
  core::Json next = emu.state;
  if (!change(next)) return {};
  if (auto written = core::atomic_write(path, core::to_pretty_json(next) + "\n"); !written)
    return std::unexpected(written.error().text());
  // The state is read back from disk instead of storing next in the cache. A failure there is
  // ignored: the write has succeeded, and without an identity the next access reads again.
  emu.identity.reset();  // the next access takes the stat of the new file
  (void)refresh(emu, path);
  return {};
}

std::expected<core::Json, std::string> shell_emu_read() {
  core::Json out = core::Json::object();
  auto read = shell_emu_update([&](core::Json& state) {
    out = state;
    // Answering false makes the update a pure read.
    return false;
  });
  if (!read) return std::unexpected(read.error());
  return out;
}

// Missing or wrongly typed members, and a state that cannot be read, count as a list that exists
// and is visible; only exists: false gives none.
std::optional<bool> shell_list_view_visible() {
  const core::Json state = shell_emu_read().value_or(core::Json::object());
  const core::Json* list = member(state, "list_view");
  const core::Json* exists = list ? member(*list, "exists") : nullptr;
  if (exists && exists->is_boolean() && !exists->get<bool>()) return std::nullopt;
  const core::Json* visible = list ? member(*list, "visible") : nullptr;
  return visible && visible->is_boolean() ? visible->get<bool>() : true;
}

std::optional<bool> shell_list_view_show(bool show) {
  std::optional<bool> after;
  (void)shell_emu_update([&](core::Json& state) {
    core::Json& list = state["list_view"];
    if (!list.is_object()) list = core::Json::object();
    if (list.contains("exists") && list["exists"].is_boolean() && !list["exists"].get<bool>()) return false;
    const core::Json* failures = member(state, "failures");
    const core::Json* stuck = failures ? member(*failures, "hide_list") : nullptr;
    // The switch blocks hiding only: a request to hide then stores and answers visible, while a
    // request to show is unaffected.
    const bool keeps_visible = !show && stuck && stuck->is_boolean() && stuck->get<bool>();
    list["visible"] = keeps_visible ? true : show;
    after = list["visible"].get<bool>();
    return true;
  });
  return after;
}

std::optional<std::uint32_t> shell_value(const std::string& name) {
  const core::Json state = shell_emu_read().value_or(core::Json::object());
  const core::Json* values = member(state, "values");
  const core::Json* value = values ? member(*values, name.c_str()) : nullptr;
  if (!value || !value->is_number_integer()) return std::nullopt;
  // Signed and unsigned integers are stored apart in the JSON type, hence two range checks before
  // narrowing: 4294967295 is returned, 4294967296 and -1 give none.
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    if (v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(v);
  }
  const auto v = value->get<std::int64_t>();
  if (v < 0 || v > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::optional<std::string> shell_failure(const std::string& name) {
  const core::Json state = shell_emu_read().value_or(core::Json::object());
  const core::Json* failures = member(state, "failures");
  const core::Json* text = failures ? member(*failures, name.c_str()) : nullptr;
  if (!text || !text->is_string() || text->get<std::string>().empty()) return std::nullopt;
  return text->get<std::string>();
}

}  // namespace kelo::platform
