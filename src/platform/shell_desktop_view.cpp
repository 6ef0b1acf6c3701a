/*
 * Models the shell's desktop icon view on top of the emulation file: which items it shows, where
 * each sits on a grid and whether it arranges itself. Reading, moving and setting flags each run
 * inside shell_emu_update and call reconcile, which matches the stored list to the live folder. A
 * caller takes shell_view_generation first and passes the number back with reads and moves, which
 * fail with the ESTALE text once it has changed. Setting flags or values does not check the
 * generation.
 */
#include "platform/shell_desktop_view.hpp"

#include <dirent.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string_view>
#include <tuple>

#include "core/dir_stream.hpp"
#include "core/errors.hpp"
#include "platform/known_folders.hpp"
#include "platform/paths.hpp"
#include "platform/shell_desktop_emu.hpp"

namespace kelo::platform {

namespace {

using core::Json;

struct VirtualName {
  std::string_view key;
  std::string_view name;
};

// The virtual items the view knows; other keys in the view's "virtual" list are ignored.
constexpr VirtualName kVirtualItems[] = {
    {"::trash", "回收站"}, {"::computer", "此电脑"},   {"::home", kHomeFolderName},
    {"::network", "网络"}, {"::settings", "控制面板"},
};

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool flag(const Json& view, const char* key, bool fallback) {
  const Json* v = member(view, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// Gives none for a fraction, a string or a number outside the 32-bit range. Unsigned values are
// compared as unsigned, so a huge one cannot wrap to a negative before the check.
std::optional<std::int32_t> int32_of(const Json* v) {
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
    return static_cast<std::int32_t>(u);
  }
  const auto s = v->get<std::int64_t>();
  if (s < INT32_MIN || s > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(s);
}

// A state without a view member still has a view; only exists: false takes it away.
bool view_exists(const Json& state) {
  const Json* view = member(state, "view");
  return !view || flag(*view, "exists", true);
}

// A missing or unusable generation reads as 0, so a fresh file has a generation that callers can
// pass back.
std::uint64_t view_generation(const Json& state) {
  const Json* view = member(state, "view");
  const Json* g = view ? member(*view, "generation") : nullptr;
  return g && g->is_number_unsigned() ? g->get<std::uint64_t>() : 0;
}

// A zero, negative, infinite or NaN scale counts as 1.
double usable_scale(double scale) {
  return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// Rounds to the nearest pixel: 96 at scale 1.25 gives 120, and 48 gives 60.
std::int32_t scaled(std::int32_t length, double scale) {
  return static_cast<std::int32_t>(std::lround(length * usable_scale(scale)));
}

// A spacing the view names is the shell's own, in screen pixels; without one the default grows with the
// monitor, so that a cell keeps room for its name at every scale.
std::optional<std::pair<std::int32_t, std::int32_t>> stored_spacing(const Json& view, double scale) {
  const Json* spacing = member(view, "spacing");
  if (!spacing) {
    const std::int32_t side = scaled(kDefaultIconSpacing, scale);
    return std::pair{side, side};
  }
  auto w = int32_of(member(*spacing, "width"));
  auto h = int32_of(member(*spacing, "height"));
  // A spacing that is present but unusable gives none instead of the default. A reading passes
  // that none on, while Grid keeps its scaled default.
  if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  return std::pair{*w, *h};
}

// The grid new items go on: cells of the spacing from the work area's top-left, filled column by column. A
// position is the icon image's corner, centred across its cell, so the first column's cell starts at the
// work area's edge and its name stays on the screen.
struct Grid {
  std::int64_t ox = 0, oy = 0, sw = kDefaultIconSpacing, sh = kDefaultIconSpacing, rows = 1;

  // With a work area at 0,0 that is 1080 high, scale 1 and no stored spacing, sw and sh are 96, ox
  // is (96 - 48) / 2 = 24 and rows is 1080 / 96 = 11.
  Grid(const Json& view, const ViewScreen& screen) {
    const ScreenRect& wa = screen.work_area;
    sw = sh = scaled(kDefaultIconSpacing, screen.scale);
    if (auto s = stored_spacing(view, screen.scale)) std::tie(sw, sh) = *s;
    // A cell narrower than the image would give a negative offset; the image then starts at the
    // work area's edge.
    ox = wa.x + std::max<std::int64_t>(0, (sw - scaled(kIconImageSize, screen.scale)) / 2);
    oy = wa.y;
    // At least one row, even when the work area is lower than a cell, because cell divides by
    // rows.
    rows = std::max<std::int64_t>(1, static_cast<std::int64_t>(wa.height) / sh);
  }
  // Counts down each column before going right. With the 11 rows of the example above, index 12 is
  // column 1, row 1, at x 24 + 96 = 120 and y 96.
  std::pair<std::int32_t, std::int32_t> cell(std::int64_t index) const {
    return {clamp32(ox + (index / rows) * sw), clamp32(oy + (index % rows) * sh)};
  }
  // The inverse of cell for a position anywhere inside a cell; none when it lies left of, above or
  // below the grid. Floor is needed because integer division rounds towards zero: with ox 24, x =
  // 20 must give column -1, not 0. Columns have no limit on the right.
  std::optional<std::int64_t> index_of(std::int32_t x, std::int32_t y) const {
    const auto col = static_cast<std::int64_t>(std::floor(static_cast<double>(x - ox) / sw));
    const auto row = static_cast<std::int64_t>(std::floor(static_cast<double>(y - oy) / sh));
    if (col < 0 || row < 0 || row >= rows) return std::nullopt;
    return col * rows + row;
  }
  // Goes to the nearest cell corner, where index_of takes the cell that contains the point: with
  // ox 24 and sw 96, x = 80 is 0.58 of a cell along and snaps to 120. The result is not kept
  // inside the work area, and the cell may already be occupied.
  std::pair<std::int32_t, std::int32_t> snap(std::int32_t x, std::int32_t y) const {
    const auto col = std::llround(static_cast<double>(x - ox) / sw);
    const auto row = std::llround(static_cast<double>(y - oy) / sh);
    return {clamp32(ox + col * sw), clamp32(oy + row * sh)};
  }
  static std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  }
};

// The key must be a virtual one or start with folder and a slash, since the name is cut off by
// length. reconcile ensures this by passing only keys that live_keys returned.
ViewItem describe(const std::string& key, const std::string& folder) {
  ViewItem item;
  item.key = key;
  for (const auto& v : kVirtualItems) {
    if (key == v.key) {
      item.is_virtual = true;
      item.name = std::string(v.name);
      return item;
    }
  }
  const std::string_view base = std::string_view(key).substr(folder.size() + 1);
  item.name = std::string(base);
  item.hidden = base.starts_with('.');
  return item;
}

// The keys the view shows now: the enabled virtual items, then the folder's entries by name.
std::vector<std::string> live_keys(const Json& view, const std::string& folder) {
  std::vector<std::string> keys;
  const Json* enabled = member(view, "virtual");
  if (enabled && enabled->is_array()) {
    for (const auto& k : *enabled) {
      if (!k.is_string()) continue;
      for (const auto& v : kVirtualItems)
        if (k.get<std::string>() == v.key && std::ranges::find(keys, v.key) == keys.end())
          keys.emplace_back(v.key);
    }
  } else {
    // The default applies only when "virtual" is not an array; an empty array means no virtual
    // items.
    keys = {"::trash", "::computer", "::home"};
  }
  const bool show_hidden = flag(view, "show_hidden", false);
  std::vector<std::string> names;
  if (auto dir = core::DirStream::open(folder); dir && !folder.empty()) {
    while (const dirent* entry = dir->next()) {
      const std::string_view name = entry->d_name;
      if (name.starts_with('.') && !show_hidden) continue;
      names.emplace_back(name);
    }
  }
  // Directory order is unspecified, so sorting makes the placement of new items repeatable. The
  // comparison is by bytes, which puts "B" before "a".
  std::ranges::sort(names);
  for (const auto& n : names)
    keys.push_back(folder + "/" + n);
  return keys;
}

std::string desktop_folder() {
  std::string folder = user_dirs().desktop.value_or("");
  // Trailing slashes are removed so that stored keys, built as folder + "/" + name, still match
  // when the setting is spelled with one. A lone "/" is kept.
  while (folder.size() > 1 && folder.ends_with('/'))
    folder.pop_back();
  return folder;
}

// Stores only key and position; name, is_virtual and hidden are worked out again by describe on
// each reading.
void store_items(Json& state, const std::vector<ViewItem>& items) {
  Json list = Json::array();
  for (const auto& item : items)
    list.push_back({{"key", item.key}, {"x", item.x}, {"y", item.y}});
  Json& view = state["view"];
  if (!view.is_object()) view = Json::object();
  view["items"] = std::move(list);
}

void arrange(std::vector<ViewItem>& items, const Grid& grid) {
  for (std::size_t i = 0; i < items.size(); ++i)
    std::tie(items[i].x, items[i].y) = grid.cell(static_cast<std::int64_t>(i));
}

// Brings the stored list in step with the folder; answers whether the stored list changed.
bool reconcile(Json& state, const ViewScreen& screen, ViewReading& out) {
  static const Json kEmpty = Json::object();
  const Json* found = member(state, "view");
  const Json& view = found && found->is_object() ? *found : kEmpty;
  const std::string folder = desktop_folder();
  const std::vector<std::string> live = live_keys(view, folder);
  const std::set<std::string> live_set(live.begin(), live.end());
  const Grid grid(view, screen);

  std::vector<ViewItem> items;
  std::set<std::string> kept;
  std::set<std::int64_t> taken;
  bool changed = false;
  const Json* stored = member(view, "items");
  if (stored && stored->is_array()) {
    for (const auto& entry : *stored) {
      const Json* key = member(entry, "key");
      auto x = int32_of(member(entry, "x"));
      auto y = int32_of(member(entry, "y"));
      // Drops entries that are malformed, no longer live or repeated; of two entries with the same
      // key the first valid one wins.
      if (!key || !key->is_string() || !x || !y || !live_set.contains(key->get<std::string>()) ||
          kept.contains(key->get<std::string>())) {
        changed = true;
        continue;
      }
      ViewItem item = describe(key->get<std::string>(), folder);
      item.x = *x;
      item.y = *y;
      // Any position inside a cell reserves the whole cell, so new items are not put on top of one
      // moved there by hand. A position off the grid reserves nothing.
      if (auto cell = grid.index_of(*x, *y)) taken.insert(*cell);
      kept.insert(item.key);
      items.push_back(std::move(item));
    }
  } else {
    changed = true;
  }
  // next only moves forward, since cells it has passed are taken. With cells 0 and 2 reserved, two
  // new items go to cells 1 and 3.
  std::int64_t next = 0;
  for (const auto& key : live) {
    if (kept.contains(key)) continue;
    while (taken.contains(next))
      ++next;
    ViewItem item = describe(key, folder);
    std::tie(item.x, item.y) = grid.cell(next);
    taken.insert(next);
    items.push_back(std::move(item));
    changed = true;
  }
  out.flags.auto_arrange = flag(view, "auto_arrange", false);
  // A view that does not name this flag snaps, unlike the initial value in ViewFlags.
  out.flags.snap_to_grid = flag(view, "snap_to_grid", true);
  if (out.flags.auto_arrange) {
    // The old positions are compared with the new ones so that a layout already in order does not
    // cause a write on each reading.
    std::vector<std::pair<std::int32_t, std::int32_t>> before;
    for (const auto& item : items)
      before.emplace_back(item.x, item.y);
    arrange(items, grid);
    for (std::size_t i = 0; i < items.size(); ++i)
      if (before[i] != std::pair{items[i].x, items[i].y}) changed = true;
  }
  out.spacing = stored_spacing(view, screen.scale);
  out.items = std::move(items);
  // Comes last because view may refer into state, whose items are replaced here.
  if (changed) store_items(state, out.items);
  return changed;
}

std::string no_view_text() {
  return core::os_error_text(ENOENT);
}

std::string stale_view_text() {
  return core::os_error_text(ESTALE);
}

}  // namespace

std::expected<std::uint64_t, std::string> shell_view_generation() {
  auto read = shell_emu_read();
  if (!read) return std::unexpected(read.error());
  const Json& state = *read;
  if (!view_exists(state)) return std::unexpected(no_view_text());
  return view_generation(state);
}

std::expected<ViewReading, std::string> shell_view_read(std::uint64_t generation, const ViewScreen& screen) {
  // The change can only answer whether to write, and a refusal counts as success for
  // shell_emu_update. The reason therefore travels out through this variable, which is tested
  // first; the other writers below do the same.
  std::optional<std::string> failure;
  ViewReading reading;
  auto done = shell_emu_update([&](Json& state) {
    if (!view_exists(state) || view_generation(state) != generation) {
      failure = stale_view_text();
      return false;
    }
    // The file is written only when the stored list really changed.
    return reconcile(state, screen, reading);
  });
  if (failure) return std::unexpected(*failure);
  // A reading stays good when only keeping the list in step failed to be written.
  (void)done;
  return reading;
}

std::expected<void, std::string> shell_view_move(std::uint64_t generation, const ViewScreen& screen,
                                                 const std::vector<ViewMove>& moves) {
  std::optional<std::string> failure;
  auto done = shell_emu_update([&](Json& state) {
    if (!view_exists(state) || view_generation(state) != generation) {
      failure = stale_view_text();
      return false;
    }
    // state["failures"] is reached only after member has found it, since operator[] would
    // otherwise add an empty entry.
    if (auto forced = member(state, "failures") ? member(state["failures"], "move_icons") : nullptr;
        forced && forced->is_string() && !forced->get<std::string>().empty()) {
      failure = forced->get<std::string>();
      return false;
    }
    // Indexes count in the reconciled order, kept stored items first and new ones after them, so
    // the list is brought in step before a move is applied.
    ViewReading reading;
    (void)reconcile(state, screen, reading);
    // view is an object by now: without one, reconcile finds no stored items and writes a fresh
    // list.
    const Grid grid(state["view"], screen);
    for (const auto& m : moves) {
      // An index past the end is skipped and the remaining moves still apply. When an index occurs
      // twice, the later move wins.
      if (m.index >= reading.items.size()) continue;
      auto& item = reading.items[m.index];
      std::tie(item.x, item.y) = reading.flags.snap_to_grid ? grid.snap(m.x, m.y) : std::pair{m.x, m.y};
    }
    // Arranging follows the list's order, which moves do not change, so with auto-arrange on the
    // moved positions are overwritten by the grid's.
    if (reading.flags.auto_arrange) arrange(reading.items, grid);
    store_items(state, reading.items);
    return true;
  });
  if (failure) return std::unexpected(*failure);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<void, std::string> shell_view_set_flags(std::optional<bool> auto_arrange,
                                                      std::optional<bool> snap_to_grid,
                                                      const ViewScreen& screen) {
  std::optional<std::string> failure;
  auto done = shell_emu_update([&](Json& state) {
    if (auto forced = member(state, "failures") ? member(state["failures"], "folder_flags") : nullptr;
        forced && forced->is_string() && !forced->get<std::string>().empty()) {
      failure = forced->get<std::string>();
      return false;
    }
    Json& view = state["view"];
    if (!view.is_object()) view = Json::object();
    // The flags go into the state before reconcile runs, because it reads them from there.
    if (auto_arrange) view["auto_arrange"] = *auto_arrange;
    if (snap_to_grid) view["snap_to_grid"] = *snap_to_grid;
    ViewReading reading;
    (void)reconcile(state, screen, reading);  // turning auto-arrange on lays the items out at once
    // Written even when reconcile reports no change, as the flags themselves may differ.
    return true;
  });
  if (failure) return std::unexpected(*failure);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<void, int> shell_set_value(const std::string& name, std::uint32_t value) {
  std::optional<int> refused;
  auto done = shell_emu_update([&](Json& state) {
    const Json* failures = member(state, "failures");
    const Json* read_only = failures ? member(*failures, "values_read_only") : nullptr;
    if (read_only && read_only->is_boolean() && read_only->get<bool>()) {
      // The test switch answers as a denied write would, before anything is changed.
      refused = EACCES;
      return false;
    }
    Json& values = state["values"];
    if (!values.is_object()) values = Json::object();
    values[name] = value;
    return true;
  });
  if (refused) return std::unexpected(*refused);
  // A failed lock, read or write arrives only as text, so each becomes EIO for callers that expect
  // an errno value.
  if (!done) return std::unexpected(EIO);
  return {};
}

}  // namespace kelo::platform
