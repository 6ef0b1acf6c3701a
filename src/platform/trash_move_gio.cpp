/*
 * Turns a list of paths into GIO trash calls in two passes. resolve checks the form of each path
 * and makes its folder canonical, and only once the whole list has passed does move_to_trash hand
 * the items to g_file_trash one by one. A malformed path late in the list therefore stops the call
 * before anything has moved.
 */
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
#include "core/glib_texts.hpp"
#include "core/real_path.hpp"

namespace kelo::platform {

namespace {

struct Resolved {
  std::string path;  // the canonical folder joined with the last component
};

std::expected<Resolved, TrashError> resolve(const std::string& path) {
  if (path.empty() || path.front() != '/')
    return std::unexpected(TrashError{TrashErrorKind::NotCanonical, 0, "路径不是绝对路径：" + path});
  std::string_view trimmed = path;
  // "/a/b/" must yield the name "b". The size test leaves one slash, so "///" ends as "/" with an
  // empty name and is refused as Root.
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.remove_suffix(1);
  const auto slash = trimmed.rfind('/');
  const std::string_view name = trimmed.substr(slash + 1);
  if (name.empty())
    return std::unexpected(TrashError{TrashErrorKind::Root, 0, "根目录不能移到回收站：" + path});
  if (name == "." || name == "..")
    return std::unexpected(TrashError{TrashErrorKind::NotCanonical, 0, "路径不规范：" + path});
  const std::string folder = slash == 0 ? "/" : std::string(trimmed.substr(0, slash));
  // Only the folder is resolved: a symbolic link as the last component must go to the trash
  // itself, not its target.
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
    // lstat, so that a dangling symbolic link still counts as an item that can be moved.
    struct stat own {};
    if (::lstat(r.path.c_str(), &own) != 0)
      return std::unexpected(TrashError{TrashErrorKind::Inaccessible, errno, core::last_os_error_text()});
    const core::GObjectPtr<GFile> file(g_file_new_for_path(r.path.c_str()));
    core::GErrorPtr error;
    const bool ok = g_file_trash(file.get(), nullptr, core::out(error));
    if (ok) continue;
    TrashError out;
    out.code = core::glib_error_errno(error.get());
    out.description = core::glib_error_text(error);
    out.kind = out.code ? TrashErrorKind::System : TrashErrorKind::General;
    return std::unexpected(std::move(out));
  }
  return {};
}

}  // namespace kelo::platform
