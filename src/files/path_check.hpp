#pragma once
// The one test that every command applies to a path a page sent, before the path reaches a system call.
#include <string_view>

namespace kelo::files {

// 0 when the path may be acted on, else EINVAL for a path that
// - holds U+0000: the system reads a path only up to its first NUL, so the call would act on a shorter name
//   than the page named (and report it under the name the page sent), or
// - is not absolute: it would resolve against the folder Kelo was started from, which no page shows.
// Commands whose input has a relative form of its own (the address bar) test only holds_nul.
int path_refusal(std::string_view path);
bool holds_nul(std::string_view path);

}  // namespace kelo::files
