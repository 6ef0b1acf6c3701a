/*
 * Lists mount points from GIO's Unix mount table that lie in the usual places for removable and
 * hand-made mounts. The paths are sorted and freed of duplicates, so the result does not depend on
 * table order.
 */
#include "platform/mounts.hpp"

#include <algorithm>

#include <gio/gunixmounts.h>
#include <glib.h>

#include "core/c_ptr.hpp"

namespace kelo::platform {

namespace {

// The slash check respects folder boundaries: with /media, /media/usb passes while /media2 and
// /media itself do not.
bool under(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

void free_mount_list(GList* mounts) {
  g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
}

}  // namespace

std::vector<std::string> user_visible_mounts() {
  const std::string user_media = std::string("/run/media/") + g_get_user_name();
  std::vector<std::string> out;
  const core::CPtr<GList, free_mount_list> mounts(g_unix_mounts_get(nullptr));
  for (GList* it = mounts.get(); it; it = it->next) {
    auto* entry = static_cast<GUnixMountEntry*>(it->data);
    const std::string path = g_unix_mount_get_mount_path(entry);
    if (under(path, "/media") || under(path, user_media) || path == "/mnt" || under(path, "/mnt"))
      out.push_back(path);
  }
  // std::unique drops only neighbouring repeats, so the sort must come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace kelo::platform
