#include "files/path_parts.hpp"

#include "core/real_path.hpp"
#include "files/path_check.hpp"

namespace kelo::files {

namespace {

// Drops trailing separators and "." segments, keeping a lone "/".
std::string_view trim_tail(std::string_view path) {
  for (;;) {
    if (path.size() > 1 && path.back() == '/') {
      path.remove_suffix(1);
    } else if (path.size() > 1 && path.ends_with("/.")) {
      path.remove_suffix(2);
      if (path.empty()) path = "/";
    } else {
      return path;
    }
  }
}

}  // namespace

std::optional<std::string> last_component(std::string_view path) {
  path = trim_tail(path);
  if (path.empty() || path == "/" || path == ".") return std::nullopt;
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

std::string parent_of(std::string_view path) {
  path = trim_tail(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::string_view parent = path.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/')
    parent.remove_suffix(1);
  return parent.empty() ? "/" : std::string(parent);
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + name.size() + 1);
  out.append(dir);
  if (!dir.empty() && dir.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

bool ends_in_dot_segment(std::string_view path) {
  while (path.size() > 1 && path.back() == '/')
    path.remove_suffix(1);
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last == "." || last == "..";
}

std::string item_path(std::string_view path) {
  // A path the commands refuse stays as it is, to be refused: resolved, it would pass.
  if (path_refusal(path) || !ends_in_dot_segment(path)) return std::string(path);
  // "." and ".." follow the links before them, as the system does: the real path is where that leads.
  return core::real_path(std::string(path)).value_or(std::string(path));
}

}  // namespace kelo::files
