/*
 * Parsing cuts the text from its end: build metadata after the first "+", then the pre-release
 * after the first "-", then exactly three numbers. Comparison goes through the numbers and then
 * the pre-release identifiers in pairs. It relies on the parser having refused leading zeros,
 * since it compares numeric identifiers as text without converting them.
 */
#include "framework/semver.hpp"

#include <algorithm>
#include <charconv>

namespace kelo::fw {

namespace {

// False for empty text, which is how numeric_part refuses a missing number.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Takes "0" but not "01". A value above 18446744073709551615 makes from_chars report an error, so
// it is refused rather than wrapped.
std::optional<std::uint64_t> numeric_part(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Keeps empty parts, so that callers can refuse them: "1..2" gives "1", "" and "2", and empty text
// gives one empty part. The parts point into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// The flag is set for pre-releases only: "1.0.0-01" is refused, while "1.0.0+01" passes. "0" and
// "01a" pass either way.
bool valid_identifiers(std::string_view s, bool numeric_without_leading_zero) {
  for (const auto part : split(s, '.')) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), identifier_char)) return false;
    if (numeric_without_leading_zero && all_digits(part) && part.size() > 1 && part[0] == '0') return false;
  }
  return true;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  // The "+" must go first, because build metadata may hold hyphens: in "1.2.3+a-b" the search for
  // "-" would otherwise find a pre-release "b".
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!valid_identifiers(text.substr(plus + 1), false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::optional<std::string_view> pre;
  // Only the first hyphen separates; "1.0.0-a-b" has the single identifier "a-b".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    if (!valid_identifiers(*pre, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  SemVer v;
  const auto major = numeric_part(core[0]);
  const auto minor = numeric_part(core[1]);
  const auto patch = numeric_part(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  // Copied into strings, so the result does not depend on the caller's text.
  if (pre)
    for (const auto part : split(*pre, '.'))
      v.pre.emplace_back(part);
  return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks its pre-releases.
  if (a.pre.empty() != b.pre.empty())
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  const std::size_t n = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& x = a.pre[i];
    const auto& y = b.pre[i];
    // Decides how the pair compares: "beta.2" sorts before "beta.10" because "2" is shorter than
    // "10", where plain text order would reverse them.
    const bool xn = all_digits(x);
    const bool yn = all_digits(y);
    if (xn && yn) {
      // Numeric identifiers compare by value: without leading zeros, a longer one is the larger.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x <=> y; c != 0) return c;
    } else if (xn != yn) {
      // A numeric identifier sorts below one with letters or hyphens: "1.0.0-1" comes before
      // "1.0.0-alpha".
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // With all shared identifiers equal, the longer list is the larger: "alpha" comes before
  // "alpha.1".
  return a.pre.size() <=> b.pre.size();
}

}  // namespace kelo::fw
