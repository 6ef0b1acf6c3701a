/*
 * Turns single-item requests into system calls and any errno into the text of the answer. Each
 * function asks path_refusal first, so a refused path ends the call before anything is changed.
 * The two creating functions pick a free name, then make the item with a call that fails when the
 * name is taken, so that another can be tried.
 */
#include "files/create_rename.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/errors.hpp"
#include "core/real_path.hpp"
#include "core/unique_fd.hpp"
#include "files/free_names.hpp"
#include "files/path_check.hpp"

namespace kelo::files {

std::expected<std::string, std::string> canonicalize(const std::string& path) {
  const auto invalid = [&](int err) {
    return std::unexpected("路径无效 " + path + ": " + core::os_error_text(err));
  };
  if (const int refused = path_refusal(path)) return invalid(refused);
  auto resolved = core::real_path(path);
  if (!resolved) return invalid(resolved.error());
  return *resolved;
}

std::expected<std::string, std::string> new_folder(const std::string& wanted) {
  if (const int refused = path_refusal(wanted))
    return std::unexpected("新建文件夹失败: " + core::os_error_text(refused));
  std::string path = unique_child_name(wanted);
  // A free name another item took meanwhile gives way to the next one.
  if (const int err = make_under_free_name(path, next_free_child(wanted), [](const std::string& name) {
        // mkdir fails with EEXIST on anything under the name, a dangling link included, so it
        // needs no extra flag.
        return ::mkdir(name.c_str(), 0777) != 0 ? errno : 0;
      }))
    return std::unexpected("新建文件夹失败: " + core::os_error_text(err));
  return path;
}

std::expected<std::string, std::string> new_file(const std::string& wanted) {
  if (const int refused = path_refusal(wanted))
    return std::unexpected("新建文件失败: " + core::os_error_text(refused));
  std::string path = unique_child_name(wanted);
  // O_EXCL: an item that appeared under the name since the test (a link included) is never opened; the next
  // free name is taken instead.
  if (const int err = make_under_free_name(path, next_free_child(wanted), [](const std::string& name) {
        // The descriptor closes as the lambda returns, which leaves an empty file behind.
        const core::UniqueFd fd(
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        return fd ? 0 : errno;
      }))
    return std::unexpected("新建文件失败: " + core::os_error_text(err));
  return path;
}

std::expected<void, std::string> rename_path(const std::string& old_path, const std::string& new_path) {
  for (const std::string* path : {&old_path, &new_path})
    if (const int refused = path_refusal(*path))
      return std::unexpected("重命名失败: " + core::os_error_text(refused));
  // Gives a taken name its own text; an existing item renamed to its present name ends here too.
  if (path_exists(new_path)) return std::unexpected("目标名称已存在");
  // Unlike move_paths, nothing is copied on EXDEV: a new path on another file system is a failure.
  if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) != 0)
    return std::unexpected("重命名失败: " + core::last_os_error_text());
  return {};
}

}  // namespace kelo::files
