#pragma once
// Icons of files and named items as the desktop's icon theme draws them. The theme is a private one of this
// module (never the default theme bound to the UI thread), so rendering works on any thread and without a
// display. The theme is KELO_ICON_THEME when set, else the desktop's icon-theme setting, else Adwaita when
// installed, else hicolor; it is searched in the XDG data folders' "icons" folders.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kelo::platform {

// Straight (not premultiplied) RGBA, rows top to bottom, no padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// An icon as the desktop names it, in its serialised form: a list of theme names ("text-plain
// text-x-generic") or the address of an image file.
struct IconRef {
  std::string serialized;
};

struct FileIcon {
  IconRef icon;     // what a file manager shows for the path (the target's icon for a link)
  IconRef generic;  // the generic icon of the path's content type
  bool is_symlink = false;
};

// The icons of an existing path; the error when its information cannot be read (it does not exist, …).
std::expected<FileIcon, std::string> file_icon(const std::string& path);

// An icon given by theme names, the first that the theme has winning.
IconRef named_icon(const std::vector<std::string>& names);

// The theme's image of the icon for a square of size pixels: at most size × size, aspect kept (the theme may
// have only a smaller or a non-square image). The error names the icon and the theme.
std::expected<RgbaImage, std::string> render_icon(const IconRef& icon, int size);

}  // namespace kelo::platform
