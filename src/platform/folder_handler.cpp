#include "platform/folder_handler.hpp"

#include <gio/gio.h>

namespace kelo::platform {

std::optional<std::string> folder_handler_executable_name() {
  GAppInfo* info = g_app_info_get_default_for_type("inode/directory", FALSE);
  if (!info) return std::nullopt;
  std::optional<std::string> name;
  if (const char* exe = g_app_info_get_executable(info); exe && *exe) {
    gchar* base = g_path_get_basename(exe);
    name = base;
    g_free(base);
  }
  g_object_unref(info);
  return name;
}

}  // namespace kelo::platform
