#pragma once
// Smart-folder queries: the entries that a rule selects under its roots or among the recently used files,
// newest first, at most 1000.
#include <cstdint>
#include <vector>

#include "files/entry.hpp"
#include "files/smart_rule.hpp"
#include "framework/ipc.hpp"

namespace kelo::files {

inline constexpr std::size_t kSmartMaxResults = 1000;
inline constexpr std::uint64_t kSmartMaxVisited = 50'000;
inline constexpr int kSmartMaxDepth = 12;
inline constexpr std::size_t kSmartMaxRecent = 500;

std::vector<FsEntry> smart_query_blocking(const SmartRuleDto& rule);

fw::CommandResult cmd_smart_query(fw::Invocation& inv);

}  // namespace kelo::files
