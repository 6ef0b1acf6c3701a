#pragma once
// The rule of a smart-folder tile and the matcher built from it for one query.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/json.hpp"
#include "files/entry.hpp"

namespace kelo::files {

struct SmartRuleDto {
  std::vector<std::string> roots;
  std::optional<std::vector<std::string>> categories;
  std::optional<double> modified_within_days;
  std::optional<std::string> name_contains;
  std::optional<bool> recursive;
  std::optional<std::string> source;
};

// The argument reader: unknown keys are ignored, a missing `roots` or an ill-typed value is refused.
std::optional<std::string> convert_arg(const core::Json& v, SmartRuleDto& out);

// The category of an entry ("folder", "image", ...), or none.
std::optional<std::string_view> category_of(const FsEntry& entry);

struct SmartMatcher {
  std::optional<std::set<std::string>> categories;  // lower-cased
  std::optional<std::int64_t> cutoff_ms;
  std::optional<std::string> name_filter;  // lower-cased
  bool recursive = true;
  std::unordered_set<std::string> seen;
  std::vector<FsEntry> results;
  std::uint64_t visited = 0;
};

SmartMatcher compile_smart_rule(const SmartRuleDto& rule, std::int64_t now_ms);
bool smart_rule_matches(const SmartMatcher& matcher, const FsEntry& entry);

}  // namespace kelo::files
