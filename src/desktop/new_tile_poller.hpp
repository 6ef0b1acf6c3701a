#pragma once
// The thread that turns new-tile requests into blank tiles on the desktop board under the cursor.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "desktop/monitor_set.hpp"
#include "desktop/new_tile_request.hpp"
#include "desktop/tile_recovery.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::desktop {

inline constexpr const char* kNewTileThreadName = "kelo-new-tile";
inline constexpr std::chrono::nanoseconds kNewTilePeriod{250'000'000};
inline constexpr std::int64_t kMaxRequestAgeMs = 30'000;

// The object with x, y and ts once each (other members ignored) or the array of the three; none when a value
// is missing, repeated or out of its range.
std::optional<PendingTile> parse_pending_tile(std::string_view text);

// The new tile's rectangle in screen pixels: 400 × 300 page units under the cursor, 8 units inside the union;
// the request's own point and 400 × 300 when the monitors could not be read.
TileRect place_new_tile(const PendingTile& request, const std::optional<UnionBounds>& bounds);

// "t_<now_ms hex><counter hex>"
std::string new_tile_id(std::int64_t now);

// One poll: claims the waiting request (when there is one) and makes its tile. now_ms is the clock the
// request's age is measured with.
void take_new_tile_request(fw::App& app, std::int64_t now_ms);

// Starts "kelo-new-tile", which polls every 250 ms for the life of the process.
void start_new_tile_poller(fw::App& app);

}  // namespace kelo::desktop
