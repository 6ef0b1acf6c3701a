/*
 * Turns arguments and plain text into Desktop Entry values in two layers. exec_argument applies
 * the Exec quoting and then passes its result through entry_string, because a reader undoes the
 * string escapes first and the quoting second.
 */
#include "platform/desktop_entry.hpp"

namespace kelo::platform {

std::string entry_string(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string exec_argument(std::string_view arg, bool always_quote) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool needs_quotes =
      always_quote || arg.empty() || arg.find_first_of(reserved) != std::string_view::npos;
  std::string quoted;
  if (needs_quotes) quoted += '"';
  for (char c : arg) {
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    // The argument a$b becomes "a\$b" here and "a\\$b" once entry_string has doubled the
    // backslash.
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
  }
  if (needs_quotes) quoted += '"';
  // The Exec value is itself a string value: its backslashes are escaped once more.
  return entry_string(quoted);
}

std::string exec_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) {
    // An empty first argument still gets its separator, since it is written as "" and leaves line
    // non-empty.
    if (!line.empty()) line += ' ';
    line += exec_argument(arg);
  }
  return line;
}

}  // namespace kelo::platform
