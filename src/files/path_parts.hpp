#pragma once
// Splitting and joining of Linux paths as texts of bytes. A trailing "/" or "/." does not make a new
// component, so "/a/b/" and "/a/b/." both end in "b"; "/" and a path ending in ".." have no last component.
#include <optional>
#include <string>
#include <string_view>

namespace kelo::files {

std::optional<std::string> last_component(std::string_view path);
// The path without its last component: "" for a single relative name, "/" for an entry of the root.
std::string parent_of(std::string_view path);
// dir and name with one "/" between them; name alone when dir is empty.
std::string join_path(std::string_view dir, std::string_view name);
// The path's own last segment is "." or ".." (before any trailing "/" is dropped).
bool ends_in_dot_segment(std::string_view path);

// The path of the item a source names, for the commands that place it somewhere under its own name: the path
// itself, except that one whose own last segment is "." or ".." names the folder it resolves to, whose last
// component is then its name ("/a/d1/sub/.." is "/a/d1", and so is "/a/d1/sub/../."). Reads the file
// system for those only; a path that path_refusal refuses, or that cannot be resolved, stays as it is.
std::string item_path(std::string_view path);

}  // namespace kelo::files
