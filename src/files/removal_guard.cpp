#include "files/removal_guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/errors.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "files/remove_tree.hpp"
#include "platform/paths.hpp"

namespace kelo::files {

namespace {

std::optional<std::string> real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> r(::realpath(path.c_str(), nullptr), &std::free);
  if (!r) return std::nullopt;
  return std::string(r.get());
}

bool holds_home(const std::string& folder_path) {
  const std::string home = platform::home_dir().string();
  if (home.empty()) return false;
  const auto real_home = real_path(home);
  const auto real_folder = real_path(folder_path);
  if (!real_home || !real_folder) return false;
  return *real_home == *real_folder || real_home->starts_with(*real_folder + "/");
}

}  // namespace

std::optional<FsOpFailure> refuse_removal(const std::string& path) {
  const auto name = last_component(path);
  if (path_refusal(path) || !name || ends_in_dot_segment(path))
    return make_failure(path, "invalid_name", core::os_error_text(EINVAL));
  // A name that was not valid UTF-8 reaches the page with U+FFFD in it, and that path names nothing on disk:
  // saying it is gone would report a file that is still there as removed.
  struct stat any {};
  if (path.find("\xEF\xBF\xBD") != std::string::npos && ::lstat(path.c_str(), &any) != 0 && errno == ENOENT)
    return make_failure(path, "not_found", core::os_error_text(ENOENT));
  FolderFd folder(parent_of(path));
  if (folder.fd < 0) return std::nullopt;  // the removal itself reports what is wrong
  struct stat own {};
  struct stat folder_st {};
  if (::fstatat(folder.fd, name->c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(own.st_mode) ||
      ::fstat(folder.fd, &folder_st) != 0)
    return std::nullopt;
  if (is_mount_root_at(folder.fd, name->c_str(), own, folder_st) || holds_home(path))
    return make_failure(path, "permission", core::os_error_text(EPERM));
  return std::nullopt;
}

}  // namespace kelo::files
