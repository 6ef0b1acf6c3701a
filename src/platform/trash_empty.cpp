#include "platform/trash_empty.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <gio/gunixmounts.h>

#include "core/dir_stream.hpp"
#include "core/test_hooks.hpp"
#include "core/unique_fd.hpp"
#include "platform/paths.hpp"

namespace kelo::platform {

namespace {

void free_mount_list(GList* mounts) {
  g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
}

// Tests must never reach the real machine's mounts: with the test hooks on, the mount tops come from
// KELO_TEST_MOUNT_TOPS (colon-separated) and nothing else.
std::vector<std::filesystem::path> mount_tops() {
  std::vector<std::filesystem::path> tops;
  if (core::test_hooks_enabled()) {
    const char* list = std::getenv("KELO_TEST_MOUNT_TOPS");
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const auto item = rest.substr(0, colon);
      if (!item.empty()) tops.emplace_back(item);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return tops;
  }
  const core::CPtr<GList, free_mount_list> mounts(g_unix_mounts_get(nullptr));
  for (GList* l = mounts.get(); l; l = l->next) {
    auto* entry = static_cast<GUnixMountEntry*>(l->data);
    if (!g_unix_mount_is_system_internal(entry)) tops.emplace_back(g_unix_mount_get_mount_path(entry));
  }
  return tops;
}

// A folder of ours; on a mount, one that is no link, so that nobody else can point the emptying elsewhere.
// The home trash may be a link the user made.
bool own_folder(const std::filesystem::path& path, bool follow_link, struct stat& st) {
  const int rc = follow_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

int first_error(int current, int err) {
  return current != 0 ? current : err;
}

int clear_folder(int dir_fd);

// Removes one entry of a folder, a folder with everything in it. Links are removed, never followed.
int remove_entry(int dir_fd, const char* name) {
  if (::unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT) return 0;
  if (errno != EISDIR && errno != EPERM) return errno;
  int err = 0;
  {
    core::UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd && errno == EACCES) {
      // A folder trashed without read or search permission for its owner: give them back to empty it.
      ::fchmodat(dir_fd, name, S_IRWXU, AT_SYMLINK_NOFOLLOW);
      fd.reset(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!fd) return errno;
    err = clear_folder(fd.get());
  }
  if (::unlinkat(dir_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) err = first_error(err, errno);
  return err;
}

// Removes everything inside the folder open as dir_fd (the descriptor stays open).
int clear_folder(int dir_fd) {
  struct stat st {};
  if (::fstat(dir_fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
    ::fchmod(dir_fd, st.st_mode | S_IRWXU);  // a read-only folder's entries cannot be removed otherwise
  core::UniqueFd listing_fd(::dup(dir_fd));
  if (!listing_fd) return errno;
  int err = 0;
  std::vector<std::string> names;
  {
    auto dir = core::DirStream::adopt(std::move(listing_fd));
    if (!dir) return dir.error();
    while (const dirent* entry = dir->next())
      names.emplace_back(entry->d_name);
    err = dir->error();
  }
  for (const auto& name : names)
    err = first_error(err, remove_entry(dir_fd, name.c_str()));
  return err;
}

int clear_subfolder(int trash_fd, const char* name) {
  const core::UniqueFd fd(::openat(trash_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? 0 : errno;
  return clear_folder(fd.get());
}

int empty_trash_folder(const std::filesystem::path& folder) {
  // The folder itself was checked when it was chosen; what lies inside is never followed.
  const core::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? 0 : errno;
  // The payload first, then what describes it, so that an interrupted run leaves no info without its file.
  int err = clear_subfolder(fd.get(), "files");
  err = first_error(err, clear_subfolder(fd.get(), "info"));
  if (::unlinkat(fd.get(), "directorysizes", 0) != 0 && errno != ENOENT) err = first_error(err, errno);
  return err;
}

}  // namespace

std::vector<std::filesystem::path> trash_folders(const std::filesystem::path& home_trash,
                                                 const std::vector<std::filesystem::path>& tops) {
  std::vector<std::filesystem::path> folders;
  std::set<std::pair<dev_t, ino_t>> seen;
  auto add = [&](const std::filesystem::path& path, bool follow_link = false) {
    struct stat st {};
    if (own_folder(path, follow_link, st) && seen.emplace(st.st_dev, st.st_ino).second)
      folders.push_back(path);
  };
  add(home_trash, /*follow_link=*/true);
  const std::string uid = std::to_string(::getuid());
  for (const auto& top : tops) {
    const auto shared = top / ".Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) add(shared / uid);
    add(top / (".Trash-" + uid));
  }
  return folders;
}

std::vector<std::filesystem::path> trash_folders() {
  // The home trash lives beside our own data folder, in the XDG data home.
  return trash_folders(data_dir().parent_path() / "Trash", mount_tops());
}

std::expected<void, int> empty_trash_folders(const std::vector<std::filesystem::path>& folders) {
  int err = 0;
  for (const auto& folder : folders)
    err = first_error(err, empty_trash_folder(folder));
  if (err != 0) return std::unexpected(err);
  return {};
}

}  // namespace kelo::platform
