#pragma once
// The icons of files, folders and shell items as square RGBA images of a requested size.
#include <cstdint>
#include <expected>
#include <string>

#include "platform/icon_theme.hpp"

namespace kelo::shell {

using IconImage = platform::RgbaImage;

// The icon of a path with the link emblem on it when the path is a symbolic link; the generic icon of the
// path's content type when the theme cannot draw its own.
std::expected<IconImage, std::string> file_icon_image(const std::string& path);

// The icon of a shell item named by a parsing name: a virtual item's key or an absolute path; no emblem.
std::expected<IconImage, std::string> shell_item_icon_image(const std::string& key);

// The theme's image for the 256-pixel square, or for the 48-pixel square when what is visible of the large
// one covers less than half its side.
std::expected<IconImage, std::string> system_icon_image(const platform::IconRef& icon, bool link_emblem);

// Exactly size × size with Lanczos3; an image of that size is returned as it is, a non-square one is first
// centred on a transparent square.
std::expected<IconImage, std::string> resize_icon_image(const IconImage& image, std::uint32_t size);

// The image centred on a transparent side × side square (it must fit).
IconImage centre_on_square(const IconImage& image, std::uint32_t side);

}  // namespace kelo::shell
