#include "platform/recent_files.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>

#include "core/glib_ptr.hpp"
#include "platform/paths.hpp"

namespace kelo::platform {

namespace {

std::string recent_list_path() {
  // A relative value is ignored, as the XDG base directory rules require.
  const char* data = std::getenv("XDG_DATA_HOME");
  // GLib caches the user folders per process; the variable is read afresh like the other folders here.
  if (data && data[0] == '/') return std::string(data) + "/recently-used.xbel";
  return (home_dir() / ".local/share/recently-used.xbel").string();
}

using BookmarksPtr = core::CPtr<GBookmarkFile, g_bookmark_file_free>;

}  // namespace

std::vector<RecentFile> recent_files(std::uint64_t max_bytes) {
  std::vector<RecentFile> out;
  const std::string list = recent_list_path();
  struct stat st {};
  // The size and type are checked before GLib loads the file whole; opening a FIFO here could
  // block.
  if (::stat(list.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > max_bytes)
    return out;
  const BookmarksPtr bookmarks(g_bookmark_file_new());
  if (!g_bookmark_file_load_from_file(bookmarks.get(), list.c_str(), nullptr)) return out;
  gsize count = 0;
  const core::GStrvPtr owned_uris(g_bookmark_file_get_uris(bookmarks.get(), &count));
  gchar** uris = owned_uris.get();
  for (gsize i = 0; i < count; ++i) {
    if (!g_str_has_prefix(uris[i], "file://")) continue;
    const core::GCharPtr file(g_filename_from_uri(uris[i], nullptr, nullptr));
    if (!file) continue;
    std::int64_t ms = 0;
    // The GDateTime belongs to the bookmark file, so it is not released here. A time 1.5 s after
    // the epoch gives 1 * 1000 + 500000 / 1000 = 1500.
    if (GDateTime* when = g_bookmark_file_get_modified_date_time(bookmarks.get(), uris[i], nullptr)) {
      ms = std::max<std::int64_t>(
          0, g_date_time_to_unix(when) * 1000 + g_date_time_get_microsecond(when) / 1000);
    }
    out.push_back({file.get(), ms});
  }
  return out;
}

}  // namespace kelo::platform
