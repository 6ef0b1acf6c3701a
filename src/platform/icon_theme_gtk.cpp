/*
 * Turns a path or a list of theme names into a serialised icon, and a serialised icon into RGBA
 * pixels. The two steps share only the string in IconRef, so no GObject outlives a call and a
 * reference can be kept or passed between threads. Rendering parses the string, takes the lock of
 * the process-wide holder, gets the cached theme from it, looks the icon up, loads it, shrinks it
 * if it is too large and copies out the pixels. The holder's theme, name and key change together,
 * and only with its mutex held.
 */
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "core/glib_ptr.hpp"
#include "core/glib_texts.hpp"
#include "platform/icon_theme.hpp"
#include "platform/paths.hpp"
#include "platform/process_wide.hpp"

namespace kelo::platform {

namespace {

using core::GErrorPtr;
using core::GObjectPtr;
using core::out;

// Folders in order of precedence, the user's own before the system's. Relative and empty
// XDG_DATA_DIRS entries are dropped: "/opt/share::share" adds only "/opt/share/icons". An unset
// and an empty variable both mean the default pair.
std::vector<std::string> icon_search_path() {
  std::vector<std::string> dirs;
  dirs.push_back((data_dir().parent_path() / "icons").string());
  if (const auto home = home_dir(); !home.empty()) dirs.push_back((home / ".icons").string());
  const char* env = std::getenv("XDG_DATA_DIRS");
  std::string data_dirs = (env && *env) ? env : "/usr/local/share:/usr/share";
  std::stringstream list(data_dirs);
  for (std::string dir; std::getline(list, dir, ':');) {
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir + "/icons");
  }
  dirs.push_back("/usr/share/pixmaps");
  return dirs;
}

// The error_code overload makes a folder that cannot be examined count as not holding the theme,
// instead of throwing.
bool theme_installed(const std::vector<std::string>& search_path, const std::string& name) {
  std::error_code ec;
  for (const auto& dir : search_path) {
    if (std::filesystem::exists(std::filesystem::path(dir) / name / "index.theme", ec)) return true;
  }
  return false;
}

// The desktop's own choice, when its settings schema is installed (asking for a missing schema aborts).
std::string desktop_icon_theme_setting() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return {};
  // TRUE makes the lookup go on into parent schema sources. The key is checked as well, since
  // reading a key the schema lacks also aborts the process.
  const core::CPtr<GSettingsSchema, g_settings_schema_unref> schema(
      g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE));
  if (!schema || !g_settings_schema_has_key(schema.get(), "icon-theme")) return {};
  GObjectPtr<GSettings> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
  return core::take_gstring(g_settings_get_string(settings.get(), "icon-theme"));
}

// A forced name is taken without checking that it is installed; the desktop's choice must have an
// index.theme in the search path, or the next candidate is tried.
std::string choose_theme(const std::vector<std::string>& search_path) {
  if (const char* forced = std::getenv("KELO_ICON_THEME"); forced && *forced) return forced;
  if (auto desktop = desktop_icon_theme_setting(); !desktop.empty() && theme_installed(search_path, desktop))
    return desktop;
  if (theme_installed(search_path, "Adwaita")) return "Adwaita";
  return "hicolor";
}

// The caller must hold h.mutex and must not free the result, which the holder owns and the next
// rebuild replaces. The key is the forced name and the folders joined by newlines, such as
// "X\n/a\n/b", so a change in either rebuilds the theme. The desktop's setting is read only during
// a rebuild.
GtkIconTheme* current_theme(IconThemeHolder& h) {
  const auto search_path = icon_search_path();
  const char* forced = std::getenv("KELO_ICON_THEME");
  std::string key = forced ? forced : "";
  for (const auto& dir : search_path)
    key += "\n" + dir;
  if (h.theme && key == h.key) return h.theme.get();

  h.theme.reset(gtk_icon_theme_new());
  // These pointers borrow from search_path, which has to stay alive and unchanged until GTK has
  // taken the list.
  std::vector<const gchar*> dirs;
  for (const auto& dir : search_path)
    dirs.push_back(dir.c_str());
  gtk_icon_theme_set_search_path(h.theme.get(), dirs.data(), static_cast<gint>(dirs.size()));
  h.name = choose_theme(search_path);
  gtk_icon_theme_set_custom_theme(h.theme.get(), h.name.c_str());
  h.key = std::move(key);
  return h.theme.get();
}

// Rows are found by rowstride because a pixbuf may pad them: 5 RGB pixels take 15 bytes, yet the
// next row can start at byte 16. The output is packed at 4 bytes a pixel, and images without alpha
// become opaque.
RgbaImage pixbuf_to_rgba(GdkPixbuf* pixbuf) {
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  out.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* base = gdk_pixbuf_read_pixels(pixbuf);
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  std::uint8_t* dst = out.pixels.data();
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const guchar* row = base + static_cast<std::size_t>(y) * stride;
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const guchar* px = row + static_cast<std::size_t>(x) * channels;
      *dst++ = px[0];
      *dst++ = px[1];
      *dst++ = px[2];
      *dst++ = alpha ? px[3] : 255;
    }
  }
  return out;
}

}  // namespace

std::expected<FileIcon, std::string> file_icon(const std::string& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GErrorPtr error;
  // The query follows links, so icon and content type are the target's, while is_symlink still
  // tells of the link itself.
  GObjectPtr<GFileInfo> info(g_file_query_info(file.get(),
                                               G_FILE_ATTRIBUTE_STANDARD_ICON
                                               "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE
                                               "," G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK,
                                               G_FILE_QUERY_INFO_NONE, nullptr, out(error)));
  if (!info) return std::unexpected(core::glib_error_text(error, "无法读取文件信息"));
  FileIcon icon_of_file;
  icon_of_file.is_symlink = g_file_info_get_is_symlink(info.get());
  // The icon and the content type belong to info and are not freed here; only the strings made
  // from them are owned.
  if (GIcon* icon = g_file_info_get_icon(info.get()))
    icon_of_file.icon.serialized = core::take_gstring(g_icon_to_string(icon));
  const char* content_type = g_file_info_get_content_type(info.get());
  const core::GCharPtr generic(content_type ? g_content_type_get_generic_icon_name(content_type) : nullptr);
  icon_of_file.generic = named_icon({generic ? generic.get() : "text-x-generic"});
  return icon_of_file;
}

IconRef named_icon(const std::vector<std::string>& names) {
  std::vector<const char*> list;
  for (const auto& name : names)
    list.push_back(name.c_str());
  // The const_cast only satisfies the C signature. The length is passed, so the list needs no null
  // terminator.
  GObjectPtr<GIcon> icon(
      g_themed_icon_new_from_names(const_cast<char**>(list.data()), static_cast<int>(list.size())));
  IconRef ref;
  ref.serialized = core::take_gstring(g_icon_to_string(icon.get()));
  return ref;
}

std::expected<RgbaImage, std::string> render_icon(const IconRef& ref, int size) {
  GErrorPtr error;
  // An empty reference never reaches the parser; error then stays unset and the fallback text is
  // reported.
  GObjectPtr<GIcon> icon(ref.serialized.empty() ? nullptr
                                                : g_icon_new_for_string(ref.serialized.c_str(), out(error)));
  if (!icon) return std::unexpected(core::glib_error_text(error, "该项目没有图标"));

  IconThemeHolder& h = icon_theme_holder();
  // Held until the pixels are copied, since lookup and loading use the shared theme and the error
  // text reads h.name.
  std::lock_guard lock(h.mutex);
  GtkIconTheme* theme = current_theme(h);
  // Without a force-size flag the theme returns its nearest image, which may be smaller or larger
  // than size; only larger ones are changed below.
  GObjectPtr<GtkIconInfo> info(
      gtk_icon_theme_lookup_by_gicon(theme, icon.get(), size, static_cast<GtkIconLookupFlags>(0)));
  if (!info) return std::unexpected("图标主题“" + h.name + "”中没有图标“" + ref.serialized + "”");
  GObjectPtr<GdkPixbuf> pixbuf(gtk_icon_info_load_icon(info.get(), out(error)));
  if (!pixbuf) return std::unexpected(core::glib_error_text(error, "图标文件无法读取"));

  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  if (width > size || height > size) {
    // The tighter side decides: 64 × 32 for size 24 gives ratio 0.375 and 24 × 12. A very thin
    // image, 1000 × 1, would round to height 0, hence the minimum of 1.
    const double ratio = std::min(static_cast<double>(size) / width, static_cast<double>(size) / height);
    const int fit_w = std::max(1, static_cast<int>(std::lround(width * ratio)));
    const int fit_h = std::max(1, static_cast<int>(std::lround(height * ratio)));
    GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(pixbuf.get(), fit_w, fit_h, GDK_INTERP_HYPER));
    if (!scaled) return std::unexpected("图标无法缩放");
    pixbuf = std::move(scaled);
  }
  return pixbuf_to_rgba(pixbuf.get());
}

}  // namespace kelo::platform
