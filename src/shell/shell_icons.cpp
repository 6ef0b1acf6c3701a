#include "shell/shell_icons.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/errors.hpp"
#include "shell/resample.hpp"
#include "shell/shell_item_icons.hpp"

namespace kelo::shell {

namespace {

constexpr std::uint32_t kJumboSide = 256;
constexpr std::uint32_t kExtraLargeSide = 48;
constexpr std::uint8_t kVisibleAlpha = 8;  // a pixel counts as visible above this alpha

// Straight-alpha "over" of top onto base at (left, top_row); top must fit.
void draw_over(IconImage& base, const IconImage& top, std::uint32_t left, std::uint32_t top_row) {
  for (std::uint32_t y = 0; y < top.height; ++y) {
    for (std::uint32_t x = 0; x < top.width; ++x) {
      const std::uint8_t* s = &top.pixels[(std::size_t{y} * top.width + x) * 4];
      std::uint8_t* d = &base.pixels[(std::size_t{y + top_row} * base.width + x + left) * 4];
      const float sa = s[3] / 255.0f;
      const float da = d[3] / 255.0f;
      const float oa = sa + da * (1 - sa);
      for (int c = 0; c < 3; ++c) {
        const float v = oa > 0 ? (s[c] * sa + d[c] * da * (1 - sa)) / oa : 0.0f;
        d[c] = static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
      }
      d[3] = static_cast<std::uint8_t>(std::clamp(oa * 255.0f + 0.5f, 0.0f, 255.0f));
    }
  }
}

// One icon as a side × side square, as the shell's image list of that size holds it.
std::expected<IconImage, std::string> list_icon(const platform::IconRef& icon, std::uint32_t side,
                                                bool link_emblem) {
  auto drawn = platform::render_icon(icon, static_cast<int>(side));
  if (!drawn) return std::unexpected("无法取得系统图标：" + drawn.error());
  IconImage square = centre_on_square(*drawn, side);
  if (link_emblem) {
    // In the lower left corner, where the shell puts its link arrow; an emblem the theme lacks is left out.
    const std::uint32_t emblem_side = std::max<std::uint32_t>(1, side * 3 / 8);
    auto emblem =
        platform::render_icon(platform::named_icon({"emblem-symbolic-link"}), static_cast<int>(emblem_side));
    if (emblem) draw_over(square, centre_on_square(*emblem, emblem_side), 0, side - emblem_side);
  }
  return square;
}

std::string parse_failure(int err) {
  return "无法解析 shell 项目：" + core::os_error_text(err);
}

}  // namespace

IconImage centre_on_square(const IconImage& image, std::uint32_t side) {
  if (image.width == side && image.height == side) return image;
  IconImage out{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 0)};
  const std::uint32_t w = std::min(image.width, side);
  const std::uint32_t h = std::min(image.height, side);
  const std::uint32_t left = (side - w) / 2;
  const std::uint32_t top = (side - h) / 2;
  for (std::uint32_t y = 0; y < h; ++y) {
    const auto* src = &image.pixels[std::size_t{y} * image.width * 4];
    std::copy(src, src + std::size_t{w} * 4, &out.pixels[(std::size_t{y + top} * side + left) * 4]);
  }
  return out;
}

std::expected<IconImage, std::string> system_icon_image(const platform::IconRef& icon, bool link_emblem) {
  auto jumbo = list_icon(icon, kJumboSide, link_emblem);
  if (!jumbo) return jumbo;
  const IconImage& image = *jumbo;
  if (image.pixels.size() < 4) return jumbo;

  std::uint32_t left = image.width, right = 0, top = image.height, bottom = 0;
  bool visible = false;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (image.pixels[(std::size_t{y} * image.width + x) * 4 + 3] > kVisibleAlpha) {
        visible = true;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  // A small picture centred in the large square would turn to mush when scaled; the smaller size of the
  // same icon is drawn for its size.
  if (visible) {
    const std::uint32_t box = std::max(right - left + 1, bottom - top + 1);
    if (2 * box < std::max(image.width, image.height)) {
      if (auto small = list_icon(icon, kExtraLargeSide, link_emblem)) return small;
    }
  }
  return jumbo;
}

std::expected<IconImage, std::string> file_icon_image(const std::string& path) {
  auto info = platform::file_icon(path);
  if (info) {
    if (auto image = system_icon_image(info->icon, info->is_symlink)) return image;
  }
  // Only a path that exists has a content type whose generic icon can stand in.
  if (!info) return std::unexpected("无法读取系统图标");
  auto generic = list_icon(info->generic, kJumboSide, false);
  if (!generic) return std::unexpected("无法读取系统图标");
  return generic;
}

std::expected<IconImage, std::string> shell_item_icon_image(const std::string& key) {
  if (key.starts_with("::")) {
    auto name = shell_item_icon_name(key);
    if (!name) return std::unexpected(parse_failure(ENOENT));
    return system_icon_image(platform::named_icon({*name}), false);
  }
  // An empty name parses, but to no item.
  if (key.empty()) return std::unexpected(std::string("shell 项目为空"));
  if (key[0] != '/') return std::unexpected(parse_failure(EINVAL));
  struct stat st {};
  if (::lstat(key.c_str(), &st) != 0) return std::unexpected(parse_failure(errno));
  auto info = platform::file_icon(key);
  if (!info) return std::unexpected("无法读取 shell 项目图标索引");
  return system_icon_image(info->icon, false);
}

std::expected<IconImage, std::string> resize_icon_image(const IconImage& image, std::uint32_t size) {
  if (image.width == 0 || image.height == 0) return std::unexpected("系统图标为空");
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return std::unexpected("系统图标尺寸不合法");
  if (image.width == size && image.height == size) return image;
  // Centred rather than stretched: a non-square picture keeps its proportions.
  const IconImage square =
      image.width == image.height ? image : centre_on_square(image, std::max(image.width, image.height));
  if (square.width == size) return square;
  Raster raster{square.width, square.height, 4, 8, square.pixels};
  Raster resized = lanczos3(raster, size, size);
  return IconImage{resized.width, resized.height, std::move(resized.samples)};
}

}  // namespace kelo::shell
