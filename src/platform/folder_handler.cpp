/*
 * Asks GIO for the default folder application and cuts its executable to the last path component.
 */
#include "platform/folder_handler.hpp"

#include <gio/gio.h>

#include "core/glib_ptr.hpp"

namespace kelo::platform {

std::optional<std::string> folder_handler_executable_name() {
  const core::GObjectPtr<GAppInfo> info(g_app_info_get_default_for_type("inode/directory", FALSE));
  if (!info) return std::nullopt;
  const char* exe = g_app_info_get_executable(info.get());
  // An empty name must stop here, because g_path_get_basename would turn it into ".".
  if (!exe || !*exe) return std::nullopt;
  return core::take_gstring(g_path_get_basename(exe));
}

}  // namespace kelo::platform
