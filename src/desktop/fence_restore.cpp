/*
 * Moves icons held by fence tiles back to the positions recorded in the desktop board and then
 * drops the records that are done with. restore_fence_icon_origins drives this: it collects the
 * requests, has move_desktop_icons carry them out, brings the moved names into icon_key form and
 * lets forget_fence_origins remove the matching entries before the board is written. The store's
 * lock is held from the read to the write, so no save under the same lock can fall between them.
 * An entry whose item exists but was not moved stays for a later attempt.
 */
#include "desktop/fence_restore.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "boards/api.hpp"
#include "desktop/generations.hpp"
#include "desktop/native_icons.hpp"
#include "framework/app.hpp"

namespace kelo::desktop {

namespace {

// A key names the item the icon mover would take it for: the path as written, or, as position keys write
// it, with each "\" standing for a "/".
bool names_existing_item(const std::string& key) {
  // lstat does not follow links, so a symbolic link whose target is gone still counts as an
  // existing item.
  struct stat st {};
  if (key.starts_with('/') && ::lstat(key.c_str(), &st) == 0) return true;
  // For example "\home\a.txt" fails the first test, becomes "/home/a.txt" and is looked up under
  // that name. A key without "\" is not looked up twice.
  std::string path = key;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path != key && path.starts_with('/') && ::lstat(path.c_str(), &st) == 0;
}

// Answers null on any mismatch of shape. Anything else proves that tile and its "data" are
// objects, which is_fence and forget_fence_origins rely on.
const core::Json* origins_of(const core::Json& tile) {
  if (!tile.is_object()) return nullptr;
  auto data = tile.find("data");
  if (data == tile.end() || !data->is_object()) return nullptr;
  auto origins = data->find("iconOrigins");
  if (origins == data->end() || !origins->is_object()) return nullptr;
  return &*origins;
}

// Call only after origins_of has found something: operator[] on a const document requires the key
// to exist.
bool is_fence(const core::Json& tile) {
  const core::Json& data = tile["data"];
  return data.contains("kind") && data["kind"] == "fence";
}

void report_failure(const std::string& reason, const std::string& error) {
  std::fprintf(stderr, "%s：还原桌面图标位置失败：%s\n", reason.c_str(), error.c_str());
}

}  // namespace

std::vector<DesktopIcon> collect_fence_origins(const core::Json& document) {
  std::vector<DesktopIcon> requests;
  if (!document.is_object() || !document.contains("tiles") || !document["tiles"].is_array()) return requests;
  for (const auto& tile : document["tiles"]) {
    const core::Json* origins = origins_of(tile);
    if (!origins || !is_fence(tile)) continue;
    for (const auto& [key, point] : origins->items()) {
      if (!point.is_object() || !point.contains("x") || !point.contains("y")) continue;
      const core::Json &x = point["x"], &y = point["y"];
      // Integers of the signed 64-bit range; an unsigned one above it is out.
      const auto in_range = [](const core::Json& v) {
        return v.is_number_integer() && (!v.is_number_unsigned() || v.get<std::uint64_t>() <= INT64_MAX);
      };
      if (!in_range(x) || !in_range(y)) continue;
      // The way through uint32_t keeps the low 32 bits: 4294967295 becomes -1 and 4294967297
      // becomes 1.
      requests.push_back({key, static_cast<std::int32_t>(static_cast<std::uint32_t>(x.get<std::int64_t>())),
                          static_cast<std::int32_t>(static_cast<std::uint32_t>(y.get<std::int64_t>()))});
    }
  }
  return requests;
}

bool forget_fence_origins(core::Json& document, const std::set<std::string>& restored) {
  bool changed = false;
  if (!document.is_object() || !document.contains("tiles") || !document["tiles"].is_array()) return false;
  for (auto& tile : document["tiles"]) {
    if (!origins_of(tile)) continue;
    core::Json& data = tile["data"];
    core::Json& origins = data["iconOrigins"];
    for (auto it = origins.begin(); it != origins.end();) {
      // The set holds icon_key forms, so "/home/a.txt" has to be looked up as "\home\a.txt".
      if (restored.contains(icon_key(it.key())) || !names_existing_item(it.key())) {
        // erase answers the entry after the removed one, so the loop steps forward itself only
        // when an entry stays.
        it = origins.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
    // origins refers into data and must not be used after this erase.
    if (origins.empty()) data.erase("iconOrigins");
  }
  return changed;
}

void restore_fence_icon_origins(fw::App& app, const std::string& reason) {
  desktop_generation().fetch_add(1);
  restore_native_icons();
  auto* store = app.try_state<boards::BoardStore>();
  if (!store) return;
  std::size_t restored_count = 0;
  {
    std::lock_guard lock(store->lock);
    auto document = boards::read_board(*store, boards::kDesktopBoardId);
    if (!document || !document->is_object() || !document->contains("tiles") ||
        !(*document)["tiles"].is_array())
      return;
    const auto requests = collect_fence_origins(*document);
    if (requests.empty()) return;
    auto moved = move_desktop_icons(requests);
    if (!moved) {
      report_failure(reason, moved.error());
      return;
    }
    std::set<std::string> keys;
    for (const auto& name : *moved)
      keys.insert(icon_key(name));
    if (forget_fence_origins(*document, keys)) {
      // The icons have already moved by now. If the write fails, the old entries remain on disk
      // and a later restore asks for the same positions again.
      if (auto written = boards::write_board(*store, boards::kDesktopBoardId, *document); !written) {
        report_failure(reason, written.error());
        return;
      }
    }
    restored_count = moved->size();
  }
  if (restored_count > 0)
    std::fprintf(stderr, "%s：已还原 %zu 个被桌面网格收纳的图标位置\n", reason.c_str(), restored_count);
}

}  // namespace kelo::desktop
