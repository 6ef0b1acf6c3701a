#pragma once
// Bringing desktop-board tiles that lie wholly outside every monitor back onto the monitor union.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "desktop/monitor_set.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::desktop {

struct TileRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
};

// An object whose x, y, w and h are numbers, rounded half away from zero and clamped to 32 bits, with w and
// h above 0.
std::optional<TileRect> parse_tile_rect(const core::Json& entry);

// Moves the hidden rectangles of layouts.desktop in document onto the first free 16-pixel grid spot of u;
// answers how many moved.
std::uint64_t recover_tile_rects(core::Json& document, const UnionRect& u);

// The whole command under the board store's lock: the count, or write_board's error.
std::expected<std::uint64_t, std::string> desktop_recover_tiles(fw::App& app);

}  // namespace kelo::desktop
