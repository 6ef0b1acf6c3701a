#pragma once
// Starting other programs without a shell: argv arrays, programs found on PATH, detached and reaped.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kelo::platform {

using Argv = std::vector<std::string>;

// A regular file that this process may execute (links followed).
bool is_executable_file(const std::string& path);

// program found in a folder of path_variable (colon-separated, absolute folders only), or an empty path.
std::string find_on_path(std::string_view program, std::string_view path_variable);
// The same against this process's PATH.
std::string find_program(std::string_view program);

// Starts program (a path) with argv, without waiting for it: stdin from /dev/null, a session of its own,
// no descriptor of ours beyond the standard three, default signal handling, and working_dir as its working
// folder when that is not empty. A detached reaper keeps it from lingering as a zombie. The errno of a failed
// start (a working folder that is gone included).
std::expected<void, int> spawn_detached(const std::string& program, const Argv& argv,
                                        const std::string& working_dir = {});

// The words of a command line split as a POSIX shell splits them (blanks, quotes, backslashes), with nothing
// expanded or run. Empty text gives no words; an unbalanced quote says so (core::glib_error_text).
std::expected<Argv, std::string> split_shell_words(std::string_view text);

}  // namespace kelo::platform
