/*
 * Watches for a request file asking for a new desktop tile, adds a blank tile to the desktop board
 * and opens the desktop layer. A detached thread wakes once per period, claims the file by
 * renaming it, parses it and drops it when it is too old. The tile is placed within the monitors'
 * union and saved under the board store's lock, and the layer is opened only after the save has
 * succeeded and that lock is released. A claimed request is used up whatever happens next, so a
 * failure is logged and not tried again.
 */
#include "desktop/new_tile_poller.hpp"

#include <unistd.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "boards/api.hpp"
#include "core/now_ms.hpp"
#include "desktop/layer.hpp"
#include "desktop/process_wide.hpp"
#include "framework/app.hpp"
#include "framework/runtime.hpp"

namespace kelo::desktop {

namespace {

// These sizes are unscaled; placement multiplies them by the primary monitor's scale.
constexpr double kTileWidth = 400;
constexpr double kTileHeight = 300;
constexpr double kMargin = 8;

std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
  return buf;
}

// Refuses floats and values outside T, and leaves out untouched when it does. For an unsigned T
// the minimum is 0, so -1 fails the lower test; the upper test first asks for s > 0 because a
// negative value cast to unsigned would look huge.
template <typename T>
bool take_integer(const core::Json& v, T& out) {
  if (!v.is_number_integer()) return false;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(u);
    return true;
  }
  const auto s = v.get<std::int64_t>();
  if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      (s > 0 && static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
    return false;
  out = static_cast<T>(s);
  return true;
}

// Clamped before the cast, since converting a double outside the 32-bit range is undefined. Halves
// round away from zero.
std::int32_t round32(double v) {
  return static_cast<std::int32_t>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

// Renamed to a name of this process before it is read, so that a request written between the read and the
// delete replaces nothing that is then lost.
std::optional<std::string> claim_request() {
  const auto path = pending_new_tile_path();
  auto claimed = path;
  claimed += ".taken-" + std::to_string(::getpid());
  std::error_code ec;
  std::filesystem::rename(path, claimed, ec);
  // Usually there is simply no request; any other failed rename is treated the same way and tried
  // again next period.
  if (ec) return std::nullopt;
  auto text = boards::read_utf8_file(claimed, core::kSmallFileCap);
  // Removed before the text is looked at, so an unreadable request does not linger.
  std::filesystem::remove(claimed, ec);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::expected<std::int64_t, std::string> add_tile(fw::App& app, const PendingTile& request) {
  auto& store = app.state<boards::BoardStore>();
  // Held from reading the board to announcing the change, so no other holder of this lock can save
  // in between and be overwritten.
  std::lock_guard lock(store.lock);
  auto document = boards::ensure_desktop_board(store);
  if (!document) return std::unexpected(document.error());

  // Failing to measure the monitors does not stop the tile; it is then placed exactly where asked.
  auto bounds = monitor_union_bounds();
  const TileRect rect =
      place_new_tile(request, bounds ? std::optional<UnionBounds>(std::move(*bounds)) : std::nullopt);

  // The patch carries the full tile list, so it starts from the existing tiles and the new one
  // goes last. Anything but an array counts as no tiles.
  core::Json tiles = core::Json::array();
  if (document->is_object() && document->contains("tiles") && (*document)["tiles"].is_array())
    tiles = (*document)["tiles"];
  std::string id = new_tile_id(core::now_ms());
  const auto taken = [&](const std::string& candidate) {
    for (const auto& tile : tiles)
      if (tile.is_object() && tile.contains("id") && tile["id"].is_string() && tile["id"] == candidate)
        return true;
    return false;
  };
  // Each try takes the next counter value, so the loop moves on even within one millisecond.
  while (taken(id))
    id = new_tile_id(core::now_ms());
  tiles.push_back(core::Json{
      {"id", id}, {"data", {{"kind", "blank"}}}, {"title", nullptr}, {"rolledUp", false}, {"locked", false}});

  core::Json rects = core::Json::object();
  // The other tiles' rectangles are carried over, as the patch hands in the desktop layout as a
  // whole.
  if (document->is_object() && document->contains("layouts") && (*document)["layouts"].is_object() &&
      (*document)["layouts"].contains("desktop") && (*document)["layouts"]["desktop"].is_object())
    rects = (*document)["layouts"]["desktop"];
  rects[id] = core::Json{{"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}};

  boards::BoardPatch patch;
  patch.tiles = std::move(tiles);
  patch.active_tile_id = id;
  patch.layout = boards::LayoutPatch{"desktop", std::move(rects), std::nullopt};
  auto outcome = boards::apply_board_patch(std::move(*document), boards::kDesktopBoardId, patch);
  if (!outcome) return std::unexpected(outcome.error());
  if (auto written = boards::write_board(store, boards::kDesktopBoardId, outcome->document); !written)
    return std::unexpected(written.error());
  // Announced only after the write succeeded, so listeners are not told of a revision that was not
  // saved.
  boards::emit_board_changed(app,
                             {std::string(boards::kDesktopBoardId), "saved", outcome->rev, outcome->domains});
  return outcome->rev;
}

void poll_forever(fw::App& app) {
  fw::name_this_thread(kNewTileThreadName);
  for (;;) {
    // Sleeps first, so a request waiting at start-up is taken one period later.
    std::this_thread::sleep_for(kNewTilePeriod);
    take_new_tile_request(app, core::now_ms());
  }
}

}  // namespace

std::optional<PendingTile> parse_pending_tile(std::string_view text) {
  // Checked before parsing, so that deeply nested text never reaches the parser.
  if (text.starts_with("\xEF\xBB\xBF") || core::json_nesting_depth(text) > core::kMaxJsonDepth)
    return std::nullopt;
  int counts[3] = {0, 0, 0};
  core::Json parsed;
  try {
    parsed = core::Json::parse(text, [&](int depth, core::Json::parse_event_t event, core::Json& value) {
      if (event == core::Json::parse_event_t::key && depth == 1) {
        if (value == "x") ++counts[0];
        if (value == "y") ++counts[1];
        if (value == "ts") ++counts[2];
      }
      return true;
    });
  } catch (const core::Json::exception&) {
    return std::nullopt;
  }
  const core::Json* values[3] = {};
  core::Json x, y, ts;
  if (parsed.is_object()) {
    // Each key must occur exactly once at the top level. This also makes sure that the lookups
    // below find a value and do not insert a null.
    if (counts[0] != 1 || counts[1] != 1 || counts[2] != 1) return std::nullopt;
    values[0] = &parsed["x"];
    values[1] = &parsed["y"];
    values[2] = &parsed["ts"];
  } else if (parsed.is_array() && parsed.size() == 3) {
    // The array form is read by position: x, y, ts.
    for (int i = 0; i < 3; ++i)
      values[i] = &parsed[static_cast<std::size_t>(i)];
  } else {
    return std::nullopt;
  }
  PendingTile tile;
  if (!take_integer(*values[0], tile.x) || !take_integer(*values[1], tile.y) ||
      !take_integer(*values[2], tile.ts))
    return std::nullopt;
  return tile;
}

TileRect place_new_tile(const PendingTile& request, const std::optional<UnionBounds>& bounds) {
  if (!bounds) return {request.x, request.y, 400, 300};
  const UnionRect& u = bounds->rect;
  // A zero, negative or non-finite scale would spoil the divisions below, so 1.0 stands in.
  const double s = std::isfinite(bounds->scale) && bounds->scale > 0 ? bounds->scale : 1.0;
  // The outer max keeps the limit at the margin when the union is too small, so the tile may then
  // overhang it. For a 3840 by 2160 union at the origin with scale 2 the limits are 1920 - 408 =
  // 1512 and 1080 - 308 = 772. A request at 3800,100 becomes 1900,50, is held to 1512,50 and lands
  // at 3024,100 with size 800 by 600, leaving 16 pixels on the right.
  const double right = std::max(u.width / s - kTileWidth - kMargin, kMargin);
  const double bottom = std::max(u.height / s - kTileHeight - kMargin, kMargin);
  const double xp = std::min(right, std::max(kMargin, (static_cast<double>(request.x) - u.x) / s));
  const double yp = std::min(bottom, std::max(kMargin, (static_cast<double>(request.y) - u.y) / s));
  return {round32(xp * s + u.x), round32(yp * s + u.y), std::max(1, round32(kTileWidth * s)),
          std::max(1, round32(kTileHeight * s))};
}

// Milliseconds and counter are joined in hexadecimal without a separator: now 255 and counter 10
// give "t_ffa". A time below zero counts as 0. Uniqueness on the board is checked by the caller.
std::string new_tile_id(std::int64_t now) {
  return "t_" + hex(static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0))) +
         hex(process_wide().new_tile_counter.fetch_add(1));
}

void take_new_tile_request(fw::App& app, std::int64_t now_ms) {
  auto text = claim_request();
  if (!text) return;
  auto request = parse_pending_tile(*text);
  if (!request) return;
  const std::uint64_t now = static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 0));
  // A stamp ahead of the clock gives age 0 instead of wrapping to a huge number, so such a request
  // is accepted. An age of exactly the limit still passes.
  const std::uint64_t age = now > request->ts ? now - request->ts : 0;
  if (age > static_cast<std::uint64_t>(kMaxRequestAgeMs)) return;
  if (auto added = add_tile(app, *request); !added) {
    std::fprintf(stderr, "新建桌面格子失败：%s\n", added.error().c_str());
    return;
  }
  // A failed opening leaves the saved tile on the board. An answer of false is no error and is not
  // logged.
  if (auto opened = open_desktop_layer(app); !opened)
    std::fprintf(stderr, "新建的桌面格子未能打开桌面层：%s\n", opened.error().c_str());
}

void start_new_tile_poller(fw::App& app) {
  try {
    // The thread is detached, loops for ever and holds app by reference, so app must outlive it.
    std::thread(poll_forever, std::ref(app)).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "新建桌面格子失败：%s\n", e.what());
  }
}

}  // namespace kelo::desktop
