#include "files/free_names.hpp"

#include <sys/stat.h>
#include <cerrno>
#include <climits>
#include <utility>

#include "core/now_ms.hpp"
#include "files/path_parts.hpp"

namespace kelo::files {

namespace {

struct NameParts {
  std::string stem;
  std::string ext_text;  // "." and the extension, or empty when the name has no dot after its first character
};

NameParts split_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

// The longest beginning of text of at most max bytes that does not end inside a UTF-8 sequence.
std::string_view cut_to(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

std::string free_sibling(const std::string& parent, const NameParts& parts) {
  for (int n = 1; n <= 999; ++n) {
    std::string candidate =
        join_path(parent, fitted_name(parts.stem, " (" + std::to_string(n) + ")" + parts.ext_text));
    if (!path_exists(candidate)) return candidate;
  }
  return join_path(parent,
                   fitted_name(parts.stem, " (" + std::to_string(core::now_ms()) + ")" + parts.ext_text));
}

}  // namespace

std::string fitted_name(std::string_view stem, std::string_view suffix) {
  if (suffix.size() >= NAME_MAX) return std::string(cut_to(suffix, NAME_MAX));
  std::string name(cut_to(stem, NAME_MAX - suffix.size()));
  name += suffix;
  return name;
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string unique_child_name(std::string_view wanted) {
  std::string path(wanted);
  if (!path_exists(path)) return path;
  // A wanted path ending in ".." is the folder it leads to, which stands: its sibling is free.
  path = item_path(path);
  const auto name = last_component(path);
  return free_sibling(parent_of(path), name ? split_name(*name) : NameParts{"新建", {}});
}

std::string unique_target_path(std::string_view dest_dir, std::string_view name) {
  std::string path = join_path(dest_dir, name);
  if (!path_exists(path)) return path;
  return free_sibling(std::string(dest_dir), split_name(name));
}

NextName next_free_child(std::string wanted) {
  return [wanted = std::move(wanted)] { return std::optional(unique_child_name(wanted)); };
}

int make_under_free_name(std::string& path, const NextName& next,
                         const std::function<int(const std::string&)>& make) {
  int err = make(path);
  for (int tries = 1; err == EEXIST && next && tries < kFreeNameTries; ++tries) {
    auto other = next();
    if (!other) break;
    path = std::move(*other);
    err = make(path);
  }
  return err;
}

}  // namespace kelo::files
