#pragma once
// The image cache's managed state: its folder, the stems being produced right now and the icon extraction
// lock.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kelo::shell {

struct ThumbnailState {
  std::filesystem::path dir;
  std::mutex mutex;  // held only to test-and-insert or remove a stem, never while producing
  std::unordered_set<std::string> generating;
  // Icon extractions go one at a time: held from the start of an extraction until its image has been
  // resized.
  std::mutex icon_extraction;
};

std::filesystem::path cache_file_path(const ThumbnailState& state, std::string_view stem);

// False when another call is producing stem; else claims it.
bool begin_generating(ThumbnailState& state, const std::string& stem);
void end_generating(ThumbnailState& state, const std::string& stem);

}  // namespace kelo::shell
