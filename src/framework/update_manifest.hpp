#pragma once
// The update feed's manifest:
//   {"version": "1.0.4", "notes": "...", "pub_date": "2025-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of the .minisig file>"}}}
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelo::fw {

struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // of the package for this platform
  std::string signature;  // Base64 of its minisign signature file
};

// The platform key of this build in the manifest's "platforms" ("linux-x86_64", "linux-aarch64", ...).
std::string_view update_platform_key();

// Reads the feed's answer: no update (nullopt) when its version is not newer than current, else the update
// with this platform's package; a malformed manifest, or a newer version without a package for platform_key,
// is a failure.
std::expected<std::optional<UpdateManifest>, std::string> read_update_manifest(std::string_view text,
                                                                               std::string_view platform_key,
                                                                               std::string_view current);

// Whether version (the manifest's) is newer than current; both must be semantic versions.
std::expected<bool, std::string> is_newer_version(std::string_view version, std::string_view current);

}  // namespace kelo::fw
