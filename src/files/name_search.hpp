#pragma once
// The quick search: names below a folder that contain a text, in a bounded, depth-limited walk.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "framework/ipc.hpp"

namespace kelo::files {

inline constexpr std::uint64_t kSearchDefaultLimit = 300;
inline constexpr std::uint64_t kSearchMaxLimit = 2000;
inline constexpr int kSearchMaxDepth = 8;

struct SearchHit {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;
};

core::OrderedJson to_json(const SearchHit& hit);

// A folder's own hits come before those of its subfolders; links are reported, never entered.
std::vector<SearchHit> search_names(const std::string& root, const std::string& query, std::uint64_t limit,
                                    bool skip_hidden);

// The text with Unicode white space removed from both ends.
std::string trim_white_space(const std::string& text);

fw::CommandResult cmd_search_files(fw::Invocation& inv);

}  // namespace kelo::files
