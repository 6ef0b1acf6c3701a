#pragma once
// A local file opened for the asset protocol, the same for both transports: they only turn the result into
// their own answer. Runs on the UI thread, so nothing here may wait: the file is opened without blocking and
// only a regular file is served (a FIFO named "x.mp4" would otherwise hold every window until a writer came).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"
#include "framework/assets.hpp"

namespace kelo::fw {

struct LocalFile {
  core::UniqueFd fd;
  std::uint64_t size = 0;
  RangeRequest range;  // the Range header read against size (Whole when there is none)
};

// The errno of a failure: the open's own, EISDIR for a folder, EINVAL for anything else that is no regular
// file.
std::expected<LocalFile, int> open_local_file(const std::string& path, std::string_view range_header);

}  // namespace kelo::fw
