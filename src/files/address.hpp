#pragma once
// The address line of a pane: a folder to show, or a file, URI or program line to start.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/text.hpp"

namespace kelo::files {

struct AddressResult {
  std::string action;               // "navigate" or "launched"
  std::optional<std::string> path;  // the canonical folder, for "navigate"
};

std::expected<AddressResult, std::string> submit_address(const std::string& input,
                                                         const std::string& current_dir);
core::OrderedJson to_json(const AddressResult& result);

// Each %NAME%, $NAME and ${NAME} whose variable is set (names are case-sensitive) becomes its value, and a
// leading "~" (alone or before "/") the home folder; an unset or empty name, a lone "%" or "$" stay as typed.
std::string expand_env_vars(std::string_view text);

struct ProgramLine {
  std::string program;
  std::string arguments;  // the rest of the line, leading white space dropped
};
// A quoted program runs to its closing quote; an unquoted one to the first white space.
std::expected<ProgramLine, std::string> split_program_args(std::string_view text);

using core::trim_white_space;

}  // namespace kelo::files
