#include "files/copy_move.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <string_view>

#include "core/errors.hpp"
#include "files/free_names.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "files/remove_tree.hpp"
#include "files/transfer_copy.hpp"

namespace kelo::files {

namespace {

constexpr CopyTexts kTexts{
    .item = "复制文件失败: ", .folder = "创建目录失败: ", .listing = "读取目录失败: ", .entry = "复制失败: "};

// Nothing to cancel and nobody to tell: these commands answer when they are done.
const CopyHooks& no_hooks() {
  static const CopyHooks hooks{[] { return false; }, [](std::uint64_t) {}};
  return hooks;
}

std::unexpected<std::string> fail(std::string_view prefix, int err) {
  return std::unexpected(std::string(prefix) + core::os_error_text(err));
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::expected<std::uint64_t, std::string> copy_paths(const std::vector<std::string>& sources,
                                                     const std::string& dest_dir) {
  if (path_refusal(dest_dir) || !is_folder(dest_dir)) return std::unexpected("目标不是文件夹");
  // Many small items are copied together; what stands on disk after a failure is still what copying them
  // one after another would have left.
  CopyBatch batch(no_hooks(), kTexts);
  std::uint64_t copied = 0;
  for (const auto& source : sources) {
    const int refused = path_refusal(source);
    // A source in what the batch is still making is read once that is complete.
    if (refused || batch.holds(source)) {
      if (auto done = batch.finish(); !done) return std::unexpected(done.error());
    }
    if (refused) return fail(kTexts.item, refused);
    std::string target = unique_target_path(dest_dir, last_component(source).value_or(""));
    // A free name the batch has taken but not made yet is not free.
    if (batch.claims(target)) {
      if (auto done = batch.finish(); !done) return std::unexpected(done.error());
      target = unique_target_path(dest_dir, last_component(source).value_or(""));
    }
    if (auto added = batch.add(source, target); !added) return std::unexpected(added.error());
    ++copied;
  }
  if (auto done = batch.finish(); !done) return std::unexpected(done.error());
  return copied;
}

std::expected<std::uint64_t, std::string> move_paths(const std::vector<std::string>& sources,
                                                     const std::string& dest_dir) {
  if (path_refusal(dest_dir) || !is_folder(dest_dir)) return std::unexpected("目标不是文件夹");
  std::uint64_t moved = 0;
  for (const auto& source : sources) {
    const auto name = last_component(source);
    if (!name || path_refusal(source)) return std::unexpected("无效的源路径");
    const std::string target = unique_target_path(dest_dir, *name);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      ++moved;
      continue;
    }
    // Only another file system makes a copy necessary; any other refusal stands.
    if (errno != EXDEV) return std::unexpected(core::last_os_error_text());
    if (auto copied = copy_tree(source, target, no_hooks(), kTexts); !copied)
      return std::unexpected(copied.error());
    struct stat own {};
    const bool folder = ::lstat(source.c_str(), &own) == 0 && S_ISDIR(own.st_mode);
    if (const int err = remove_path(source); err && err != ENOENT)
      return fail(folder ? "清理源目录失败: " : "清理源文件失败: ", err);
    ++moved;
  }
  return moved;
}

}  // namespace kelo::files
