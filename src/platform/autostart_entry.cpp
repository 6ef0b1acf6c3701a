/*
 * Builds, writes, reads back and removes the key file that starts the program at login. Reading
 * undoes only the key file's own escapes; the quoting and "%%" left in the Exec value are for
 * exec_argument_text, which takes one argument at a time. Nothing is remembered between calls: the
 * path is worked out anew and the file itself is the record.
 */
#include "platform/autostart_entry.hpp"

#include <unistd.h>
#include <cerrno>
#include <system_error>

#include <glib.h>

#include "core/atomic_write.hpp"
#include "core/glib_ptr.hpp"
#include "core/state_file.hpp"
#include "platform/desktop_entry.hpp"
#include "platform/paths.hpp"

namespace kelo::platform {

namespace {

constexpr const char* kGroup = "Desktop Entry";

using KeyFilePtr = core::CPtr<GKeyFile, g_key_file_free>;

}  // namespace

std::filesystem::path autostart_entry_path() {
  return config_home() / "autostart" / "Kelo.desktop";
}

std::string autostart_entry_text(std::string_view program, std::string_view launch_switch) {
  return "[Desktop Entry]\nType=Application\nName=Kelo\nExec=" +
         exec_argument(program, /*always_quote=*/true) + " " + entry_string(launch_switch) + "\n";
}

std::optional<std::string> read_autostart_exec() {
  auto text = core::read_state_file(autostart_entry_path(), core::kSmallFileCap);
  if (!text) return std::nullopt;
  const KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr))
    return std::nullopt;
  core::GErrorPtr error;
  const gboolean hidden = g_key_file_get_boolean(file.get(), kGroup, "Hidden", core::out(error));
  // A missing or malformed Hidden key hides nothing.
  if (!error && hidden) return std::nullopt;
  const core::GCharPtr exec(g_key_file_get_string(file.get(), kGroup, "Exec", nullptr));
  if (!exec) return std::nullopt;
  return std::string(exec.get());
}

std::string exec_argument_text(std::string_view raw, bool quoted) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // The last character sees a NUL as its successor, so a trailing backslash or "%" is copied as
    // it stands.
    const char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
    // Quoted, a\$b%%c becomes a$b%c; unquoted, the backslash stays. Skipping the second character
    // keeps an escaped backslash from starting another escape.
    if (quoted && c == '\\' && (next == '"' || next == '`' || next == '$' || next == '\\')) {
      out.push_back(next);
      ++i;
    } else if (c == '%' && next == '%') {
      out.push_back('%');
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::expected<void, AutostartError> write_autostart_entry(std::string_view program,
                                                          std::string_view launch_switch) {
  const auto path = autostart_entry_path();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // A folder that already exists sets no error, so this stage fails only when the folder cannot be
  // had.
  if (ec) return std::unexpected(AutostartError{AutostartStage::Folder, ec.value()});
  auto written = core::atomic_write(path, autostart_entry_text(program, launch_switch), "desktop.tmp");
  if (!written) return std::unexpected(AutostartError{AutostartStage::Write, written.error().err});
  return {};
}

std::expected<void, AutostartError> remove_autostart_entry() {
  // ENOTDIR means a parent in the path is no folder, so the entry cannot exist either and counts
  // as removed.
  if (::unlink(autostart_entry_path().c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    return std::unexpected(AutostartError{AutostartStage::Remove, errno});
  return {};
}

}  // namespace kelo::platform
