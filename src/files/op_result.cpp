/*
 * Turns a failed removal into a record the page can show: failure_code maps the errno to a code,
 * make_failure adds the message and any lockers, and write_fs_op_result writes the records as
 * JSON. The code strings tie these steps together, so a code renamed in one place falls through to
 * the general message or loses its lockers.
 */
#include "files/op_result.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <algorithm>
#include <cerrno>

#include "core/errors.hpp"
#include "core/utf8.hpp"

namespace kelo::files {

std::string failure_message(std::string_view code, const std::vector<PathLocker>& lockers) {
  if (code == "not_found") return "文件已不存在";
  if (code == "read_only") return "文件为只读，无法删除";
  if (code == "permission") return "没有删除权限（可能需要管理员权限）";
  if (code == "invalid_name") return "文件名或路径无效";
  if (code == "trash_unavailable") return "回收站不可用（该驱动器可能未启用回收站）";
  // Codes without a message of their own, "other" among them, end here; below this line the code
  // is "locked".
  if (code != "locked") return "删除失败";
  if (lockers.empty()) return "文件正在被其他程序使用，无法删除";
  // Several processes can share one program name, so each name is kept once, in the order of the
  // lockers.
  std::vector<std::string> distinct;
  for (const auto& l : lockers)
    if (std::find(distinct.begin(), distinct.end(), l.name) == distinct.end()) distinct.push_back(l.name);
  const std::size_t shown = std::min<std::size_t>(distinct.size(), 4);
  std::string names;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i) names += "、";
    names += distinct[i];
  }
  // The number is the total, not the rest: six distinct names show four, then 6.
  if (distinct.size() > shown) names += "、等 " + std::to_string(distinct.size()) + " 个程序";
  return "文件正被 " + names + " 使用，请关闭后重试";
}

bool is_read_only(const std::string& path) {
  struct stat st {};
  // A path whose status can't be read counts as not read-only, so failure_code answers
  // "permission" for it.
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & 0222) == 0) return true;
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return true;
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) == 0) {
    const auto fixed = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    // An attribute bit counts only if the mask says the file system reports it.
    if (sx.stx_attributes_mask & sx.stx_attributes & fixed) return true;
  }
  return false;
}

std::string failure_code(const std::string& path, int err, Removal removal) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "not_found";
    case EACCES:
    case EPERM:
    case EROFS:
      return is_read_only(path) ? "read_only" : "permission";
    case EBUSY:
    case ETXTBSY:
      return "locked";
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return "invalid_name";
    case EOPNOTSUPP:
      return removal == Removal::Trash ? "trash_unavailable" : "other";
    default:
      return "other";
  }
}

FsOpFailure make_failure(const std::string& path, std::string code, std::string detail) {
  FsOpFailure f;
  f.path = path;
  // The lockers must be filled in before the message, which names them; code is moved only after
  // its last use.
  if (code == "locked") f.lockers = lockers_of(path);
  f.message = failure_message(code, f.lockers);
  f.code = std::move(code);
  f.detail = std::move(detail);
  return f;
}

FsOpFailure classify_fs_error(const std::string& path, int err) {
  return make_failure(path, failure_code(path, err, Removal::Delete), core::os_error_text(err));
}

core::OrderedJson write_fs_op_result(const FsOpResult& r) {
  core::OrderedJson succeeded = core::OrderedJson::array();
  for (const auto& p : r.succeeded)
    succeeded.push_back(p);
  core::OrderedJson failed = core::OrderedJson::array();
  for (const auto& f : r.failed) {
    core::OrderedJson j = core::OrderedJson::object();
    j.emplace("path", f.path);
    j.emplace("code", f.code);
    j.emplace("message", f.message);
    j.emplace("detail", core::to_valid_utf8(f.detail));
    serialize_lockers_field(j, f.lockers);
    failed.push_back(std::move(j));
  }
  core::OrderedJson out = core::OrderedJson::object();
  out.emplace("succeeded", std::move(succeeded));
  out.emplace("failed", std::move(failed));
  return out;
}

}  // namespace kelo::files
