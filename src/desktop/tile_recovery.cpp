/*
 * Finds desktop tiles that no longer touch the monitor union and gives them free places on it.
 * desktop_recover_tiles reads the board under the store's lock, lets recover_tile_rects edit the
 * document in memory, then writes it and announces the change if something moved. Visible
 * rectangles are collected first as obstacles, and each moved tile joins them, so later moves
 * avoid it too.
 */
#include "desktop/tile_recovery.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>

#include "boards/api.hpp"
#include "core/now_ms.hpp"
#include "framework/app.hpp"

namespace kelo::desktop {

namespace {

constexpr std::int64_t kStep = 16;

// Adds as unsigned because signed overflow is undefined: 2147483647 + 1 gives -2147483648.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::optional<std::int32_t> rounded(const core::Json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = std::round(v.get<double>());
  // Integers are clamped in their own signedness before narrowing, so 3000000000 becomes
  // 2147483647 instead of wrapping to a negative value. Fractions take the last path: 2.5 becomes
  // 3.
  if (v.is_number_integer()) {
    if (v.is_number_unsigned())
      return static_cast<std::int32_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT32_MAX));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v.get<std::int64_t>(), INT32_MIN, INT32_MAX));
  }
  return static_cast<std::int32_t>(
      std::clamp(d, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// Overlap with a positive area, the sums wrapping as 32-bit values.
bool overlaps(const TileRect& a, const TileRect& b) {
  return a.x < wrap_add(b.x, b.w) && wrap_add(a.x, a.w) > b.x && a.y < wrap_add(b.y, b.h) &&
         wrap_add(a.y, a.h) > b.y;
}

// Leaves 16 pixels free on both sides where the extent allows: a side of 2000 in 1920 becomes
// 1888. An extent below 34 gives 1, which keeps the result positive.
std::int32_t shrunk(std::int32_t side, std::int32_t extent) {
  const std::int32_t max_side = extent >= 34 ? extent - 32 : 1;
  return std::max(std::min(side, max_side), 1);
}

}  // namespace

std::optional<TileRect> parse_tile_rect(const core::Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  TileRect r;
  std::int32_t* fields[] = {&r.x, &r.y, &r.w, &r.h};
  const char* keys[] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i) {
    auto it = entry.find(keys[i]);
    if (it == entry.end()) return std::nullopt;
    auto value = rounded(*it);
    if (!value) return std::nullopt;
    *fields[i] = *value;
  }
  if (r.w <= 0 || r.h <= 0) return std::nullopt;
  return r;
}

std::uint64_t recover_tile_rects(core::Json& document, const UnionRect& u) {
  if (u.width < 1 || u.height < 1 || !document.is_object()) return 0;
  auto layouts = document.find("layouts");
  if (layouts == document.end() || !layouts->is_object()) return 0;
  auto found = layouts->find("desktop");
  if (found == layouts->end() || !found->is_object()) return 0;
  core::Json& rects = *found;

  // This order decides who gets the earliest free spot: ids in the tiles array first, repeated
  // ones once, then rectangles that no tile names.
  std::vector<std::string> ids;
  std::set<std::string> seen;
  if (auto tiles = document.find("tiles"); tiles != document.end() && tiles->is_array()) {
    for (const auto& tile : *tiles) {
      if (!tile.is_object() || !tile.contains("id") || !tile["id"].is_string()) continue;
      const std::string id = tile["id"].get<std::string>();
      if (rects.contains(id) && seen.insert(id).second) ids.push_back(id);
    }
  }
  for (const auto& [key, value] : rects.items())
    if (seen.insert(key).second) ids.push_back(key);

  const TileRect whole{u.x, u.y, u.width, u.height};
  // Sorting must finish before the first move; otherwise a moved tile could cover a visible one
  // that comes later in ids.
  std::vector<TileRect> occupied;
  std::vector<std::pair<std::string, TileRect>> to_move;
  for (const auto& id : ids) {
    auto r = parse_tile_rect(rects[id]);
    // An unreadable rectangle stays as it is and blocks no spot.
    if (!r) continue;
    if (overlaps(*r, whole))
      occupied.push_back(*r);
    else
      to_move.emplace_back(id, *r);
  }

  // The edges are 64-bit so that a union near the 32-bit limit does not wrap.
  const std::int64_t right = static_cast<std::int64_t>(u.x) + u.width;
  const std::int64_t bottom = static_cast<std::int64_t>(u.y) + u.height;
  std::uint64_t moved = 0;
  for (const auto& [id, r] : to_move) {
    const std::int32_t w = shrunk(r.w, u.width);
    const std::int32_t h = shrunk(r.h, u.height);
    // The margin is half the spare room, at most 16. A width of 1920 with w 400 gives mx 16, so x
    // runs from u.x + 16 to u.x + 1504; a width of 20 with w 1 gives 9.
    const std::int64_t mx = std::min<std::int64_t>(std::max<std::int64_t>(u.width - w, 0) / 2, 16);
    const std::int64_t my = std::min<std::int64_t>(std::max<std::int64_t>(u.height - h, 0) / 2, 16);
    const std::int64_t x0 = u.x + mx, x1 = std::max(right - w - mx, x0);
    const std::int64_t y0 = u.y + my, y1 = std::max(bottom - h - my, y0);
    std::optional<TileRect> spot;
    // Rows are tried from the top, each from the left; the break leaves only the inner loop, so
    // the outer condition tests spot as well.
    for (std::int64_t y = y0; y <= y1 && !spot; y += kStep) {
      for (std::int64_t x = x0; x <= x1; x += kStep) {
        if (x + w > right || y + h > bottom) continue;
        const TileRect candidate{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), w, h};
        if (std::ranges::none_of(occupied, [&](const TileRect& o) { return overlaps(candidate, o); })) {
          spot = candidate;
          break;
        }
      }
    }
    // With no free spot the tile keeps its old rectangle and is not counted; a smaller one after
    // it may still fit.
    if (!spot) continue;
    rects[id] = core::Json{{"x", spot->x}, {"y", spot->y}, {"w", spot->w}, {"h", spot->h}};
    occupied.push_back(*spot);
    ++moved;
  }
  return moved;
}

std::expected<std::uint64_t, std::string> desktop_recover_tiles(fw::App& app) {
  auto& store = app.state<boards::BoardStore>();
  std::lock_guard lock(store.lock);
  auto document = boards::read_board(store, boards::kDesktopBoardId);
  // A board or monitor layout that cannot be read counts as nothing moved, not as an error.
  if (!document) return 0;
  auto bounds = monitor_union_bounds();
  if (!bounds) return 0;
  const std::uint64_t moved = recover_tile_rects(*document, bounds->rect);
  // Without a move the file, its revision and the listeners are left alone.
  if (moved == 0) return 0;
  const std::int64_t rev =
      std::max(boards::next_revision(boards::board_updated_ms(*document)), core::now_ms());
  (*document)["updatedMs"] = rev;
  // The change is announced only once the write has succeeded.
  if (auto written = boards::write_board(store, boards::kDesktopBoardId, *document); !written)
    return std::unexpected(written.error());
  boards::emit_board_changed(app, {std::string(boards::kDesktopBoardId), "saved", rev, {"layout:desktop"}});
  return moved;
}

}  // namespace kelo::desktop
