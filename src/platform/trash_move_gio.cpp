#include "platform/trash_move.hpp"

#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "core/errors.hpp"
#include "core/glib_ptr.hpp"
#include "core/real_path.hpp"

namespace kelo::platform {

namespace {

constexpr int kLastErrno = 133;  // EHWPOISON, the highest errno Linux defines

struct Resolved {
  std::string path;  // the canonical folder joined with the last component
};

// GIO reports its own error codes; the classification wants errno, so the codes that have one get it back.
int errno_of(const GError* error) {
  if (error->domain != G_IO_ERROR) return 0;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:
      return ENOENT;
    case G_IO_ERROR_PERMISSION_DENIED:
      return EACCES;
    case G_IO_ERROR_READ_ONLY:
      return EROFS;
    case G_IO_ERROR_BUSY:
      return EBUSY;
    case G_IO_ERROR_INVALID_FILENAME:
      return EINVAL;
    case G_IO_ERROR_FILENAME_TOO_LONG:
      return ENAMETOOLONG;
    case G_IO_ERROR_NOT_DIRECTORY:
      return ENOTDIR;
    case G_IO_ERROR_IS_DIRECTORY:
      return EISDIR;
    case G_IO_ERROR_NO_SPACE:
      return ENOSPC;
    case G_IO_ERROR_TOO_MANY_LINKS:
      return ELOOP;
    case G_IO_ERROR_EXISTS:
      return EEXIST;
    case G_IO_ERROR_NOT_EMPTY:
      return ENOTEMPTY;
    // GIO says "not supported" when the file system has no trash it may use (a system mount, no writable
    // trash folder, a move across file systems).
    case G_IO_ERROR_NOT_SUPPORTED:
      return EOPNOTSUPP;
    default:
      return 0;
  }
}

// GIO words a failed system call as its own sentence ending in ": " and the system's message, in English
// under the C locale. That message names the errno exactly (GIO's code folds EPERM and EACCES together, for
// one), so it is read back to show the error as every other system error is shown.
int errno_in_message(std::string_view message) {
  int found = 0;
  std::size_t found_length = 0;
  for (int err = 1; err <= kLastErrno; ++err) {
    const std::string tail = std::string(": ") + g_strerror(err);
    if (tail.size() > found_length && message.ends_with(tail)) {
      found = err;
      found_length = tail.size();
    }
  }
  return found;
}

std::expected<Resolved, TrashError> resolve(const std::string& path) {
  if (path.empty() || path.front() != '/')
    return std::unexpected(TrashError{TrashErrorKind::NotCanonical, 0, "path is not absolute: " + path});
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.remove_suffix(1);
  const auto slash = trimmed.rfind('/');
  const std::string_view name = trimmed.substr(slash + 1);
  if (name.empty())
    return std::unexpected(TrashError{TrashErrorKind::Root, 0, "cannot trash a root: " + path});
  if (name == "." || name == "..")
    return std::unexpected(TrashError{TrashErrorKind::NotCanonical, 0, "path is not canonical: " + path});
  const std::string folder = slash == 0 ? "/" : std::string(trimmed.substr(0, slash));
  auto canonical = core::real_path(folder);
  if (!canonical)
    return std::unexpected(
        TrashError{TrashErrorKind::NotCanonical, canonical.error(), core::os_error_text(canonical.error())});
  const std::string_view separator = *canonical == "/" ? "" : "/";
  return Resolved{*canonical + std::string(separator) + std::string(name)};
}

}  // namespace

std::expected<void, TrashError> move_to_trash(const std::vector<std::string>& paths) {
  std::vector<Resolved> resolved;
  resolved.reserve(paths.size());
  for (const auto& p : paths) {
    auto r = resolve(p);
    if (!r) return std::unexpected(r.error());
    resolved.push_back(std::move(*r));
  }
  for (const auto& r : resolved) {
    struct stat own {};
    if (::lstat(r.path.c_str(), &own) != 0)
      return std::unexpected(TrashError{TrashErrorKind::Inaccessible, errno, core::last_os_error_text()});
    const core::GObjectPtr<GFile> file(g_file_new_for_path(r.path.c_str()));
    core::GErrorPtr error;
    const bool ok = g_file_trash(file.get(), nullptr, core::out(error));
    if (ok) continue;
    TrashError out;
    const std::string_view message = error->message ? error->message : "";
    const int named = errno_in_message(message);
    out.code = named ? named : errno_of(error.get());
    out.description = named ? core::os_error_text(named) : std::string(message);
    out.kind = out.code ? TrashErrorKind::System : TrashErrorKind::General;
    return std::unexpected(std::move(out));
  }
  return {};
}

}  // namespace kelo::platform
