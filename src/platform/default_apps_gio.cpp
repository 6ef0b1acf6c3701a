#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "core/glib_ptr.hpp"
#include "core/glib_texts.hpp"
#include "core/real_path.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"
#include "platform/default_apps.hpp"
#include "platform/display.hpp"
#include "platform/own_environment.hpp"
#include "platform/paths.hpp"

namespace kelo::platform {

namespace {

using core::GObjectPtr;
using core::out;

std::string launch_error_text(GAppInfo* app, const core::GErrorPtr& error) {
  const bool in_terminal =
      G_IS_DESKTOP_APP_INFO(app) && g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(app), "Terminal");
  return core::app_launch_error_text(error.get(), in_terminal);
}

// Runs in the child between fork and exec, so it may only make async-signal-safe calls.
void enter_working_dir(gpointer folder) {
  restore_descriptor_limit();
  if (folder) (void)::chdir(static_cast<const char*>(folder));
}

std::expected<void, OpenFailure> refuse_without_display() {
  if (auto reason = no_display_for_apps())
    return std::unexpected(OpenFailure{false, std::move(*reason), true});
  return {};
}

OpenFailure not_started(std::string text) {
  return OpenFailure{false, std::move(text)};
}

std::expected<void, OpenFailure> launch_app(GAppInfo* app, const std::string& target,
                                            const std::string& working_dir) {
  if (auto shown = refuse_without_display(); !shown) return shown;
  GList uris{};
  uris.data = const_cast<char*>(target.c_str());
  core::GErrorPtr error;
  const GObjectPtr<GAppLaunchContext> context(new_program_launch_context());
  if (G_IS_DESKTOP_APP_INFO(app)) {
    auto* desktop = G_DESKTOP_APP_INFO(app);
    // An application's own Path entry wins over the folder the user was in.
    const std::string own_path = core::take_gstring(g_desktop_app_info_get_string(desktop, "Path"));
    const bool use_folder = !working_dir.empty() && own_path.empty();
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL);
    const bool started = g_desktop_app_info_launch_uris_as_manager(
        desktop, target.empty() ? nullptr : &uris, context.get(), flags, enter_working_dir,
        use_folder ? const_cast<char*>(working_dir.c_str()) : nullptr, nullptr, nullptr, out(error));
    if (!started) return std::unexpected(not_started(launch_error_text(app, error)));
    return {};
  }
  const bool started =
      g_app_info_launch_uris(app, target.empty() ? nullptr : &uris, context.get(), out(error));
  if (!started) return std::unexpected(not_started(launch_error_text(app, error)));
  return {};
}

std::expected<void, OpenFailure> launch_default_for_type(const char* content_type, const std::string& uri,
                                                         const std::string& working_dir) {
  GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(content_type, FALSE));
  if (!app) return std::unexpected(OpenFailure{true, core::content_type_description(content_type)});
  return launch_app(app.get(), uri, working_dir);
}

std::expected<void, std::string> show_folders_over_dbus(const std::string& uri) {
  core::GErrorPtr error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
  if (!bus) return std::unexpected(core::glib_error_text(error));
  const gchar* uris[] = {uri.c_str(), nullptr};
  core::GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowFolders", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, out(error)));
  if (!reply) return std::unexpected(core::glib_error_text(error));
  return {};
}

// The folders whose launchers the desktop itself installed or the user chose to install: the applications
// folder of $XDG_DATA_HOME and of each of $XDG_DATA_DIRS (read here, not from GLib's copy made at its first
// use).
std::vector<std::string> launcher_folders() {
  std::vector<std::string> folders{(data_home() / "applications").string()};
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const auto colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    // Only absolute entries count: a relative one would name whatever folder Kelo was started from.
    if (dir.starts_with('/')) folders.push_back(std::string(dir) + "/applications");
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  return folders;
}

bool lies_below(const std::string& path, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

bool marked_trusted(const std::string& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GObjectPtr<GFileInfo> info(
      g_file_query_info(file.get(), "metadata::trusted", G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!info || !g_file_info_has_attribute(info.get(), "metadata::trusted")) return false;
  const char* value = g_file_info_get_attribute_string(info.get(), "metadata::trusted");
  return value && std::string_view(value) == "true";
}

}  // namespace

std::string type_of_name(const std::string& given) {
  const std::string name = core::name_as_read(given);
  if (name.empty()) return {};
  const core::GCharPtr type(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
  if (!type || g_content_type_is_unknown(type.get())) return {};
  return type.get();
}

bool is_program_type(const std::string& content_type) {
  return g_content_type_is_a(content_type.c_str(), "application/x-executable");
}

bool desktop_trusts_launcher(const std::string& given) {
  // Compared as text below, the path must name no link and no "..".
  const auto path = core::real_path(given);
  if (!path) return false;
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) return false;
  for (const auto& folder : launcher_folders()) {
    // So must the folder be.
    const auto real = core::real_path(folder);
    if (real && lies_below(*path, *real)) return true;
  }
  return marked_trusted(*path);
}

std::string file_uri(const std::string& path) {
  return core::take_gstring(g_filename_to_uri(path.c_str(), nullptr, nullptr));
}

std::expected<void, OpenFailure> open_with_default_app(const std::string& path,
                                                       const std::string& working_dir) {
  // Typed as GIO types a file, but by the name the user reads: from its raw name a program named
  // "photo.jpg" with a blank after it would be typed by its bytes, as the program it is.
  const auto slash = path.find_last_of('/');
  const std::string name = core::name_as_read(slash == std::string::npos ? path : path.substr(slash + 1));
  unsigned char head[4096];
  ssize_t got = 0;
  // Non-blocking: a file swapped for a FIFO meanwhile must not hang the launch.
  if (const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)); fd)
    got = ::read(fd.get(), head, sizeof head);
  const core::GCharPtr type(g_content_type_guess(name.empty() ? nullptr : name.c_str(),
                                                 got > 0 ? head : nullptr,
                                                 got > 0 ? static_cast<gsize>(got) : 0, nullptr));
  return launch_default_for_type(type ? type.get() : "application/octet-stream", file_uri(path), working_dir);
}

std::expected<void, OpenFailure> open_as_type(const std::string& path, const std::string& content_type,
                                              const std::string& working_dir) {
  return launch_default_for_type(content_type.c_str(), file_uri(path), working_dir);
}

std::expected<void, OpenFailure> open_uri(const std::string& uri, const std::string& working_dir) {
  if (auto shown = refuse_without_display(); !shown) return shown;
  const core::GCharPtr scheme(g_uri_parse_scheme(uri.c_str()));
  GObjectPtr<GAppInfo> app(scheme ? g_app_info_get_default_for_uri_scheme(scheme.get()) : nullptr);
  if (app) return launch_app(app.get(), uri, working_dir);
  // Locations without a scheme handler of their own (trash:, computer: with gvfs) open with the handler
  // of what they name.
  core::GErrorPtr error;
  const GObjectPtr<GAppLaunchContext> context(new_program_launch_context());
  const bool started = g_app_info_launch_default_for_uri(uri.c_str(), context.get(), out(error));
  if (!started) return std::unexpected(not_started(core::glib_error_text(error)));
  return {};
}

std::expected<void, OpenFailure> launch_desktop_file(const std::string& path,
                                                     const std::string& working_dir) {
  GObjectPtr<GDesktopAppInfo> app(g_desktop_app_info_new_from_filename(path.c_str()));
  if (!app) return std::unexpected(not_started("它不是有效的应用程序启动器"));
  return launch_app(G_APP_INFO(app.get()), {}, working_dir);
}

std::expected<void, OpenFailure> show_folder(const std::string& uri) {
  // A file manager asked over the bus has no display to show the folder on either.
  if (auto shown = refuse_without_display(); !shown) return shown;
  GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type("inode/directory", FALSE));
  if (app) {
    auto launched = launch_app(app.get(), uri, {});
    if (launched) return launched;
    if (show_folders_over_dbus(uri)) return {};
    return launched;
  }
  if (auto shown = show_folders_over_dbus(uri); !shown) return std::unexpected(not_started(shown.error()));
  return {};
}

}  // namespace kelo::platform
