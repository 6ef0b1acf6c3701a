/*
 * Vets one path before its removal, by its text first and then by what the file system says. An
 * empty result means either that nothing forbids the removal or that the item could not be
 * examined, and then the removal meets the error itself. The folder opened here is closed on
 * return, so nothing is held for the removal that follows.
 */
#include "files/removal_guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/errors.hpp"
#include "core/real_path.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "files/remove_tree.hpp"
#include "platform/paths.hpp"

namespace kelo::files {

namespace {

bool holds_home(const std::string& folder_path) {
  const std::string home = platform::home_dir().string();
  if (home.empty()) return false;
  const auto real_home = core::real_path(home);
  const auto real_folder = core::real_path(folder_path);
  if (!real_home || !real_folder) return false;
  // The added slash stops partial names from matching: for a home of /home/user, /home matches but
  // /home/us does not.
  return *real_home == *real_folder || real_home->starts_with(*real_folder + "/");
}

}  // namespace

std::optional<FsOpFailure> refuse_removal(const std::string& path) {
  const auto name = last_component(path);
  if (path_refusal(path) || !name || ends_in_dot_segment(path))
    return make_failure(path, "invalid_name", core::os_error_text(EINVAL));
  const auto opened = open_folder(parent_of(path));
  if (!opened) return std::nullopt;  // the removal itself reports what is wrong
  const int folder_fd = opened->get();
  struct stat own {};
  struct stat folder_st {};
  // A link or a plain file leaves here, since removing it takes nothing else along.
  if (::fstatat(folder_fd, name->c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(own.st_mode) ||
      ::fstat(folder_fd, &folder_st) != 0)
    return std::nullopt;
  if (is_mount_root_at(folder_fd, name->c_str(), own, folder_st) || holds_home(path))
    return make_failure(path, "permission", core::os_error_text(EPERM));
  return std::nullopt;
}

}  // namespace kelo::files
