/*
 * Finds the applications GIO offers for a set of files and starts one of them with those files.
 * Each choice carries the desktop id that launch_app_with looks up anew, so an application removed
 * in between is reported as an error. The started program gets its context and child setup from
 * own_environment.hpp, which keep this process's own settings away from it.
 */
#include <utility>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "core/glib_ptr.hpp"
#include "core/glib_texts.hpp"
#include "platform/default_apps.hpp"
#include "platform/display.hpp"
#include "platform/open_with_apps.hpp"
#include "platform/own_environment.hpp"

namespace kelo::platform {
namespace {

template <typename T>
using GPtr = core::GObjectPtr<T>;

// The apps GIO recommends, each holding a reference of its own.
void free_app_list(GList* list) {
  g_list_free_full(list, g_object_unref);
}

std::string content_type_of(const std::string& path) {
  GPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                         G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  // An unreadable file yields an empty type. For the first path that ends recommended_apps; for a
  // later one it counts as a mismatch.
  if (!info) return {};
  const char* type = g_file_info_get_content_type(info.get());
  return type ? type : "";
}

}  // namespace

std::vector<AppChoice> recommended_apps(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  const std::string type = content_type_of(paths.front());
  if (type.empty() || g_content_type_equals(type.c_str(), "inode/directory")) return {};
  for (const auto& path : paths)
    if (content_type_of(path) != type) return {};

  std::vector<AppChoice> apps;
  // The default application can turn up again in the recommended list; comparing ids keeps its
  // first place and drops the repeat.
  auto add = [&apps](GAppInfo* app) {
    const char* id = g_app_info_get_id(app);
    if (!id || !g_app_info_should_show(app)) return;
    for (const auto& known : apps)
      if (known.id == id) return;
    apps.push_back({id, g_app_info_get_display_name(app)});
  };
  if (GPtr<GAppInfo> fallback{g_app_info_get_default_for_type(type.c_str(), FALSE)}) add(fallback.get());
  const core::CPtr<GList, free_app_list> list(g_app_info_get_recommended_for_type(type.c_str()));
  for (GList* it = list.get(); it; it = it->next)
    add(static_cast<GAppInfo*>(it->data));
  return apps;
}

std::expected<void, std::string> launch_app_with(const std::string& app_id,
                                                 const std::vector<std::string>& paths) {
  GPtr<GDesktopAppInfo> app(g_desktop_app_info_new(app_id.c_str()));
  if (!app) return std::unexpected("没有标识为“" + app_id + "”的应用程序");
  if (auto reason = no_display_for_apps()) return std::unexpected(std::move(*reason));
  // Filled completely before the list is built, since a growing vector may move the strings the
  // list points into.
  std::vector<std::string> uris;
  for (const auto& path : paths)
    uris.push_back(file_uri(path));
  // The list borrows the strings of uris.
  core::CPtr<GList, g_list_free> list;
  // Prepending takes constant time, and walking backwards restores the order: for a, b it prepends
  // b, then a. release and reset swap in the new head without freeing the nodes.
  for (auto it = uris.rbegin(); it != uris.rend(); ++it)
    list.reset(g_list_prepend(list.release(), const_cast<char*>(it->c_str())));
  core::GErrorPtr error;
  const GPtr<GAppLaunchContext> context(new_program_launch_context());
  // Runs in the child between fork and exec.
  const auto child_setup = +[](gpointer) { restore_descriptor_limit(); };
  const bool started =
      g_desktop_app_info_launch_uris_as_manager(app.get(), list.get(), context.get(), G_SPAWN_SEARCH_PATH,
                                                child_setup, nullptr, nullptr, nullptr, core::out(error));
  if (!started)
    return std::unexpected(
        core::app_launch_error_text(error.get(), g_desktop_app_info_get_boolean(app.get(), "Terminal")));
  return {};
}

}  // namespace kelo::platform
