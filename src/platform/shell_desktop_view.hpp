#pragma once
// The emulated shell's desktop view over the XDG desktop folder: its items (the folder's live entries and
// the virtual items) with their order and positions, the spacing, the arrange flags and the view's
// generation, which a shell restart advances. Kept in the "view" member of the emulation file; schema in
// docs/shell-desktop-emulation.md.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/monitors.hpp"

namespace kelo::platform {

// The grid at scale 1 when the view names none; a shell scales it with the primary monitor.
inline constexpr std::int32_t kDefaultIconSpacing = 96;
// The image of a large icon at scale 1, which a shell centres in its cell: an item's position is the
// image's top-left corner.
inline constexpr std::int32_t kIconImageSize = 48;

// Where the view's grid lies: the primary monitor's work area and its scale factor.
struct ViewScreen {
  ScreenRect work_area;
  double scale = 1.0;
};

struct ViewItem {
  std::string key;   // absolute path, or "::trash" and friends for virtual items
  std::string name;  // display name
  bool is_virtual = false;
  bool hidden = false;  // a dot-file
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct ViewFlags {
  bool auto_arrange = false;
  bool snap_to_grid = false;
};

struct ViewReading {
  std::vector<ViewItem> items;                                   // in the view's order
  std::optional<std::pair<std::int32_t, std::int32_t>> spacing;  // none when a side is 0 or less
  ViewFlags flags;
};

struct ViewMove {
  std::size_t index = 0;  // position in the view's order
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The view's generation when the shell has a desktop view; the error is a system text.
std::expected<std::uint64_t, std::string> shell_view_generation();

// The items after bringing the stored list in step with the folder (gone items dropped, new ones put on the
// first free grid cell column by column inside the work area, all of them re-laid when auto-arrange is on).
// Fails with a system text when the view's generation is no longer `generation`.
std::expected<ViewReading, std::string> shell_view_read(std::uint64_t generation, const ViewScreen& screen);

// Moves the items at the given indexes of a reading of the same generation (snapped to the grid when the
// view snaps; laid out again when it arranges itself).
std::expected<void, std::string> shell_view_move(std::uint64_t generation, const ViewScreen& screen,
                                                 const std::vector<ViewMove>& moves);

// Sets the given flags; absent ones stay.
std::expected<void, std::string> shell_view_set_flags(std::optional<bool> auto_arrange,
                                                      std::optional<bool> snap_to_grid,
                                                      const ViewScreen& screen);

// Writes a shell value ("HideIcons"); the error is the status code (an errno value).
std::expected<void, int> shell_set_value(const std::string& name, std::uint32_t value);

}  // namespace kelo::platform
