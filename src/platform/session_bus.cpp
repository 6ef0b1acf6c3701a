#include "platform/session_bus.hpp"

#include <sys/stat.h>
#include <cstdlib>
#include <string>

namespace kelo::platform {

bool session_bus_known() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  // GLib's own default before it turns to dbus-launch.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace kelo::platform
