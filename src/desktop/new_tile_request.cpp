/*
 * Records a screen point as a time-stamped JSON request in the data folder, with failures answered
 * as text. request_new_tile_at stamps the point and passes it to write_new_tile_request, which
 * makes the folder before the write needs it. The file name is fixed, so one request at most
 * waits.
 */
#include "desktop/new_tile_request.hpp"

#include "core/atomic_write.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/now_ms.hpp"
#include "platform/paths.hpp"

namespace kelo::desktop {

std::filesystem::path pending_new_tile_path() {
  return platform::data_dir() / "pending-new-tile.json";
}

std::string pending_tile_json(const PendingTile& tile) {
  core::OrderedJson record;
  record["x"] = tile.x;
  record["y"] = tile.y;
  record["ts"] = tile.ts;
  return core::to_compact_json(record);
}

std::expected<void, std::string> write_new_tile_request(const PendingTile& tile) {
  const auto path = pending_new_tile_path();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // A folder that already exists sets no error here.
  if (ec) return std::unexpected(core::os_error_text(ec));
  auto written = core::atomic_write(path, pending_tile_json(tile), "json.tmp");
  if (!written) return std::unexpected(written.error().text());
  return {};
}

std::expected<void, std::string> request_new_tile_at(std::int32_t x, std::int32_t y) {
  return write_new_tile_request({x, y, static_cast<std::uint64_t>(core::now_ms())});
}

}  // namespace kelo::desktop
