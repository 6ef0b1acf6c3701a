/*
 * Replaces a file by filling, syncing and closing a temporary beside it, then renaming that over
 * the target, so a failure at any step leaves the old content in place. The temporary's name
 * depends only on the target and tmp_ext, so writes of one target must not overlap.
 */
#include "core/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/errors.hpp"
#include "core/unique_fd.hpp"

namespace kelo::core {

std::filesystem::path temp_sibling(const std::filesystem::path& target, std::string_view tmp_ext) {
  std::string name = target.filename().string();
  const auto dot = name.rfind('.');
  // A dot in first place starts a hidden name, not an extension: ".rc" gives ".rc.json.tmp", while
  // "a.b.json" gives "a.b.json.tmp".
  if (dot != std::string::npos && dot != 0) {
    name.erase(dot + 1);
  } else {
    name.push_back('.');
  }
  name.append(tmp_ext);
  return target.parent_path() / name;
}

void remove_left_temp_siblings(const std::filesystem::path& folder, std::string_view tmp_ext,
                               const std::vector<std::filesystem::path>& keep) {
  const std::string ending = "." + std::string(tmp_ext);
  std::error_code ec;
  // A folder that cannot be opened yields no entries, so the call quietly does nothing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= ending.size() || !name.ends_with(ending)) continue;
    // Paths compare by their text, so keep must spell the folder as the argument does.
    if (std::find(keep.begin(), keep.end(), entry.path()) != keep.end()) continue;
    // unlink never follows a link and refuses a folder.
    ::unlink(entry.path().c_str());
  }
}

std::string WriteError::text() const {
  return os_error_text(err);
}

std::expected<void, WriteError> atomic_write(const std::filesystem::path& target, std::string_view bytes,
                                             std::string_view tmp_ext) {
  const std::filesystem::path tmp = temp_sibling(target, tmp_ext);
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(WriteError{WriteStage::CreateTemp, errno});
  }
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected(WriteError{WriteStage::CreateTemp, errno});
  // Takes errno by value, since the cleanup calls may change it.
  const auto fail = [&](int err) -> std::expected<void, WriteError> {
    fd.reset();
    ::unlink(tmp.c_str());
    return std::unexpected(WriteError{WriteStage::Write, err});
  };

  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Synced before the rename, or a crash could leave the target's name on unwritten data.
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (const int err = fd.close()) return fail(err);
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    return std::unexpected(WriteError{WriteStage::Rename, errno});
  }
  return {};
}

}  // namespace kelo::core
