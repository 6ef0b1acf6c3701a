#pragma once
// Semantic versions as the update feed publishes them, with semver precedence: build metadata is ignored and
// a pre-release sorts before its release.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelo::fw {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers after "-"; empty for a release
};

// "1.2.3", "1.2.3-beta.1", "1.2.3+build.5"; nothing else (no leading "v", no leading zeros, no missing
// parts).
std::optional<SemVer> parse_semver(std::string_view text);

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace kelo::fw
