/*
 * Loads and saves two JSON documents in the data folder, one holding tile layouts keyed by monitor
 * fingerprint and one stored whole for the icon layer. Saving a layout is a read, change and write
 * of the full profiles document under one lock, which also trims the oldest entries and sets aside
 * text that no longer parsed. The icon document is replaced as it comes, with no merge. Both saves
 * end in the same helper, which creates the folder and writes atomically.
 */
#include "desktop/layout_documents.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/atomic_write.hpp"
#include "core/broken_document.hpp"
#include "core/errors.hpp"
#include "core/now_ms.hpp"
#include "core/state_file.hpp"
#include "core/utf8.hpp"
#include "platform/paths.hpp"

namespace kelo::desktop {

namespace {

// Any failure to read (a FIFO or a device in the file's place included) leaves the caller its default.
std::optional<std::string> read_utf8(const std::filesystem::path& path) {
  auto bytes = core::read_state_file(path, core::kDocumentCap);
  if (!bytes || !core::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// The caller's prefix goes in front of a write failure only; a folder that cannot be created has
// its own text. Nothing is written in that case.
std::expected<void, std::string> write_document(const std::filesystem::path& path, const core::Json& doc,
                                                const std::string& write_error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("无法创建配置目录：" + core::os_error_text(ec));
  if (auto written = core::atomic_write(path, core::to_pretty_json(doc)); !written)
    return std::unexpected(write_error + written.error().text());
  return {};
}

}  // namespace

std::filesystem::path layout_profiles_path() {
  return platform::data_dir() / "desktop-layout-profiles.json";
}

std::filesystem::path desktop_loose_path() {
  return platform::data_dir() / "desktop-loose.json";
}

core::Json default_layout_profiles() {
  return core::Json{{"profiles", core::Json::object()}};
}

namespace {

// The profiles document, and its text when that no longer parsed as one (for the save that replaces it).
core::TakenDocument take_layout_profiles() {
  auto bytes = core::read_state_file(layout_profiles_path(), core::kDocumentCap);
  // An unreadable or absent file has no text worth keeping, so the broken part is null and a
  // following save writes without making a copy.
  if (!bytes) return {default_layout_profiles(), nullptr};
  return core::take_document(std::move(*bytes), default_layout_profiles(),
                             [](std::string_view text, const core::Json& doc) {
                               // The order matters: at() would throw on a missing key, and
                               // contains() guards it. Past this check callers can use "profiles"
                               // as an object.
                               return core::is_valid_utf8(text) && doc.is_object() &&
                                      doc.contains("profiles") && doc.at("profiles").is_object();
                             });
}

}  // namespace

core::Json read_layout_profiles() {
  return take_layout_profiles().document;
}

std::vector<std::pair<std::string, std::int64_t>> collect_profile_ages(const core::Json& profiles) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const auto& [key, profile] : profiles.items()) {
    std::int64_t age = 0;
    if (profile.is_object() && profile.contains("updatedMs")) {
      const core::Json& v = profile.at("updatedMs");
      if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // An unsigned value above the signed maximum, such as 9223372036854775808, would turn
        // negative in the cast. It keeps age 0 instead, as a float or a missing stamp does, and so
        // sorts among the oldest.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          age = static_cast<std::int64_t>(u);
      } else if (v.is_number_integer()) {
        age = v.get<std::int64_t>();
      }
    }
    out.emplace_back(key, age);
  }
  return out;
}

bool is_valid_fingerprint(std::string_view fingerprint) {
  if (fingerprint.empty() || fingerprint.size() > 128) return false;
  // Explicit ASCII ranges keep the answer independent of the locale and of the sign of char. The
  // length limit counts bytes.
  return std::all_of(fingerprint.begin(), fingerprint.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

core::Json layout_profiles_get(DesktopState& state) {
  std::lock_guard lock(state.layout_profiles);
  return read_layout_profiles();
}

std::expected<void, std::string> layout_profile_save(DesktopState& state, const std::string& fingerprint,
                                                     const core::Json& rects) {
  // Held from the read to the write, so that two saves cannot both start from the same document
  // and lose one of the profiles.
  std::lock_guard lock(state.layout_profiles);
  core::TakenDocument taken = take_layout_profiles();
  core::Json& doc = taken.document;
  const std::uint64_t now = static_cast<std::uint64_t>(core::now_ms());
  if (!is_valid_fingerprint(fingerprint)) return std::unexpected("非法的显示配置指纹：" + fingerprint);
  if (!rects.is_object()) return std::unexpected(std::string("桌面布局必须是以格子 id 为键的对象"));
  core::Json& profiles = doc["profiles"];
  // Replaces an entry of the same fingerprint outright, rectangles and stamp together.
  profiles[fingerprint] = core::Json{{"rects", rects}, {"updatedMs", now}};
  if (profiles.size() > kMaxLayoutProfiles) {
    auto ages = collect_profile_ages(profiles);
    // Oldest first; the stable sort leaves equal ages in key order, so the smaller key goes first.
    // With 13 profiles and a limit of 12 the excess is 1 and just ages[0] is erased. The keys in
    // ages are copies, so erasing from the object does not disturb the loop.
    std::stable_sort(ages.begin(), ages.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::size_t excess = ages.size() - kMaxLayoutProfiles;
    for (std::size_t i = 0; i < excess; ++i)
      profiles.erase(ages[i].first);
  }
  // Text that no longer parsed is replaced by this save only once it is kept.
  if (taken.broken) {
    // When the copy cannot be kept the save stops here and the file on disk stays untouched.
    if (auto kept = core::keep_broken_copy(layout_profiles_path(), *taken.broken); !kept)
      return std::unexpected("无法写入桌面布局档：" + kept.error().text());
  }
  return write_document(layout_profiles_path(), doc, "无法写入桌面布局档：");
}

std::expected<core::Json, std::string> loose_get() {
  auto text = read_utf8(desktop_loose_path());
  // A file that cannot be read, or is not UTF-8, counts as an empty layout, but readable text that
  // does not parse is reported, so the caller can tell the two apart.
  if (!text) return core::Json{{"positions", core::Json::object()}};
  auto doc = core::parse_json(*text);
  if (!doc) return std::unexpected("无法解析桌面图标布局：" + doc.error());
  return std::move(*doc);
}

std::expected<void, std::string> loose_set(DesktopState& state, const core::Json& data) {
  // Only the outer type is checked; what the object holds is stored as given.
  if (!data.is_object()) return std::unexpected(std::string("桌面图标布局必须是 JSON 对象"));
  std::lock_guard lock(state.desktop_loose);
  return write_document(desktop_loose_path(), data, "无法写入桌面图标布局：");
}

}  // namespace kelo::desktop
