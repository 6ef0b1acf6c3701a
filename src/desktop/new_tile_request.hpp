#pragma once
// The new-tile request file: written by a start with "--new-tile-at", consumed by the running instance.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace kelo::desktop {

struct PendingTile {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint64_t ts = 0;
};

// "pending-new-tile.json" in the data folder; creates nothing.
std::filesystem::path pending_new_tile_path();

// The compact record {"x":…,"y":…,"ts":…}, keys in that order.
std::string pending_tile_json(const PendingTile& tile);

// Writes the request through its json.tmp sibling and a rename, replacing an earlier one.
std::expected<void, std::string> write_new_tile_request(const PendingTile& tile);

// A request for a tile at that screen point, made now: what a start with "--new-tile-at" leaves at the
// cursor.
std::expected<void, std::string> request_new_tile_at(std::int32_t x, std::int32_t y);

}  // namespace kelo::desktop
