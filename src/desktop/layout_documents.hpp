#pragma once
// The two documents of the desktop host page in the data folder: the tile layouts per monitor configuration
// (desktop-layout-profiles.json) and the icon layer's own document (desktop-loose.json).
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "desktop/desktop_state.hpp"

namespace kelo::desktop {

inline constexpr std::size_t kMaxLayoutProfiles = 12;

std::filesystem::path layout_profiles_path();
std::filesystem::path desktop_loose_path();

core::Json default_layout_profiles();
// {"profiles": {}} when the file cannot be read or parsed, is no object or has no object "profiles".
core::Json read_layout_profiles();
// Each profile's key with its age (its integer updatedMs within the signed 64-bit range, else 0), in key
// order.
std::vector<std::pair<std::string, std::int64_t>> collect_profile_ages(const core::Json& profiles);
bool is_valid_fingerprint(std::string_view fingerprint);

// Reads and writes go through the state's locks, one at a time per document.
core::Json layout_profiles_get(DesktopState& state);
std::expected<void, std::string> layout_profile_save(DesktopState& state, const std::string& fingerprint,
                                                     const core::Json& rects);

std::expected<core::Json, std::string> loose_get();
std::expected<void, std::string> loose_set(DesktopState& state, const core::Json& data);

}  // namespace kelo::desktop
