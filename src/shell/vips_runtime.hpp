#pragma once
// The image library's process-wide set-up and its error texts.
#include <string>

namespace kelo::shell {

// Starts the library once. Its operation cache stays off: a cached load would serve a file's old content
// after the file changed on disk.
void ensure_vips();

// The library's pending error message, trimmed, and clears it; fallback when it has none.
std::string take_vips_error(const std::string& fallback);

}  // namespace kelo::shell
