#pragma once
// Writing freedesktop Desktop Entry files.
#include <string>
#include <string_view>
#include <vector>

namespace kelo::platform {

// One argument of an Exec key: quoted when it needs it, with the quoting and string-value escapes of the
// Desktop Entry rules, so that a path with blanks, quotes, "$" or "%" survives as one argument.
std::string exec_argument(std::string_view arg, bool always_quote = false);
// An Exec value from argv.
std::string exec_line(const std::vector<std::string>& argv);
// A string value (Name=, Icon=): backslash, newline, tab and carriage return escaped.
std::string entry_string(std::string_view value);

}  // namespace kelo::platform
