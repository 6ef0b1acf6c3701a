#include "files/copy_journal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dir_stream.hpp"
#include "core/unique_fd.hpp"
#include "files/free_names.hpp"
#include "files/path_parts.hpp"
#include "files/process_wide.hpp"
#include "files/remove_tree.hpp"
#include "files/transfer_copy.hpp"
#include "platform/paths.hpp"

namespace kelo::files {

namespace {

constexpr std::string_view kJournalExt = ".journal";
constexpr std::size_t kMarkDigits = 8;
// Beyond this many records (folders and moved items) the journal starts afresh, at a moment when no
// temporary is in the making.
constexpr std::size_t kFoldersKept = 256;

// A journal is a list of records, each field ended by a NUL. It begins with kHeader; a journal without it was
// left by an older run, whose records name folders only. A folder's record is its absolute path; a moved
// item's record is kMovedTag, then the temporary's and the item's absolute paths and "DEVICE:INODE" of the
// item.
constexpr std::string_view kHeader = "kelo-temporaries 2";
constexpr std::string_view kMovedTag = "moved";

std::string new_mark() {
  std::uint32_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<std::uint32_t>(::getpid()) * 2654435761u ^ static_cast<std::uint32_t>(::time(nullptr));
  char text[kMarkDigits + 1];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

bool is_hex(std::string_view text) {
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// 0 or errno (ENOSPC for a write that stopped short).
int write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Opens this process's journal: a fresh mark, its file held under an exclusive lock for as long as the
// process lives, so that a start while it runs leaves it alone. Without a journal the copy still goes on.
void open_journal(TemporaryJournal& j) {
  j.owner = ::getpid();
  j.mark = new_mark();
  j.fd.reset();
  j.folders.clear();
  j.in_making = 0;
  std::error_code ec;
  const auto dir = temporary_journal_dir();
  std::filesystem::create_directories(dir, ec);
  const std::string path = (dir / (j.mark + std::string(kJournalExt))).string();
  core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) j.fd = std::move(fd);
  // Without its header the journal reads as an older run's, whose folders are only rid of plain files.
  if (j.fd) (void)write_all(j.fd.get(), std::string(kHeader) + '\0');
}

// The temporary names file_copy.cpp makes with this mark: ".NAME.kelo-<mark><8 hex>.part".
bool carries_mark(std::string_view name, std::string_view mark) {
  const std::string head = ".kelo-";
  constexpr std::string_view tail = ".part";
  const std::size_t suffix = head.size() + kMarkDigits * 2 + tail.size();
  if (name.size() <= suffix + 1 || name[0] != '.' || !name.ends_with(tail)) return false;
  const std::string_view part = name.substr(name.size() - suffix);
  return part.starts_with(head) && part.substr(head.size(), kMarkDigits) == mark &&
         is_hex(part.substr(head.size() + kMarkDigits, kMarkDigits));
}

using Identity = std::pair<dev_t, ino_t>;

// Removes from folder what carries the mark: a plain file, or with folders_too a folder and everything in it
// (nothing below it followed), of this user; never a link, nor an item in kept.
void remove_marked(const std::string& folder, std::string_view mark, bool folders_too,
                   const std::set<Identity>& kept) {
  auto stream = core::DirStream::open(folder);
  if (!stream) return;
  std::vector<std::string> marked;
  while (const dirent* d = stream->next())
    if (carries_mark(d->d_name, mark)) marked.emplace_back(d->d_name);
  for (const auto& name : marked) {
    struct stat own {};
    if (::fstatat(stream->fd(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0 || own.st_uid != ::geteuid() ||
        kept.contains({own.st_dev, own.st_ino}))
      continue;
    if (S_ISREG(own.st_mode) || (folders_too && S_ISDIR(own.st_mode)))
      (void)remove_entry_at(stream->fd(), name.c_str(), own);
  }
}

struct MovedItem {
  std::string temp;
  std::string source;
  Identity identity;
};

struct Records {
  bool current = false;  // written by a run that notes moved items (kHeader)
  std::vector<std::string> folders;
  std::vector<MovedItem> moved;
};

std::optional<Identity> identity_in(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::uint64_t dev = 0, ino = 0;
  const char* end = text.data() + text.size();
  const auto a = std::from_chars(text.data(), text.data() + colon, dev);
  const auto b = std::from_chars(text.data() + colon + 1, end, ino);
  if (a.ec != std::errc() || a.ptr != text.data() + colon || b.ec != std::errc() || b.ptr != end)
    return std::nullopt;
  return Identity{static_cast<dev_t>(dev), static_cast<ino_t>(ino)};
}

// Moves the item at its temporary back, or beside it under a free visible name; answers whether the
// temporary still holds the moved item (nothing could take it), which is then left where it is.
bool put_back(const MovedItem& item) {
  struct stat own {};
  // Gone (the job ended), or not the item: after the swap the temporary holds what stood at the target.
  if (::lstat(item.temp.c_str(), &own) != 0 || Identity{own.st_dev, own.st_ino} != item.identity)
    return false;
  const auto rename_to = [&](const std::string& path) {
    return ::renameat2(AT_FDCWD, item.temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0 ? errno
                                                                                                   : 0;
  };
  if (rename_to(item.source) == 0) return false;
  const std::string wanted = join_path(parent_of(item.temp), last_component(item.source).value_or(""));
  std::string free = free_transfer_target(wanted);
  return make_under_free_name(
             free, [&] { return std::optional(free_transfer_target(wanted)); }, rename_to) != 0;
}

Records records_in(int fd) {
  std::string text;
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    // A field cut short by the kill has no end mark and names nothing certain.
    if (end == std::string::npos) break;
    fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  Records records;
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i == 0 && fields[i] == kHeader) {
      records.current = true;
    } else if (fields[i].starts_with('/')) {
      if (seen.insert(fields[i]).second) records.folders.push_back(std::move(fields[i]));
    } else if (fields[i] == kMovedTag && i + 3 < fields.size()) {
      // A record cut short was written before its rename, which then never happened.
      if (const auto identity = identity_in(fields[i + 3]))
        records.moved.push_back({std::move(fields[i + 1]), std::move(fields[i + 2]), *identity});
      i += 3;
    }
  }
  return records;
}

std::string moved_record(const std::string& temp, const std::string& source, const struct stat& own) {
  return std::string(kMovedTag) + '\0' + temp + '\0' + source + '\0' + std::to_string(own.st_dev) + ':' +
         std::to_string(own.st_ino) + '\0';
}

}  // namespace

std::filesystem::path temporary_journal_dir() {
  return platform::data_dir() / "copy-temporaries";
}

std::string begin_temporary(const std::string& folder) {
  TemporaryJournal& j = temporary_journal();
  std::lock_guard lock(j.mutex);
  if (j.owner != ::getpid()) open_journal(j);
  ++j.in_making;
  if (j.fd && !j.folders.contains(folder)) {
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(folder, ec).string();
    if (!ec && write_all(j.fd.get(), absolute + '\0') == 0) j.folders.insert(folder);
  }
  return j.mark;
}

int move_aside(const std::string& source, const std::string& temp) {
  std::error_code ec;
  const std::string from = std::filesystem::absolute(source, ec).string();
  if (ec) return ec.value();
  const std::string to = std::filesystem::absolute(temp, ec).string();
  if (ec) return ec.value();
  // Noted under the lock, and written again should the rename have taken another item than the one looked
  // at (the source replaced in between): a start puts back only the item it finds under its own identity.
  const auto note = [&](const struct stat& own) {
    TemporaryJournal& j = temporary_journal();
    std::lock_guard lock(j.mutex);
    // No journal of this run's: nothing is removed after a kill either.
    if (j.owner != ::getpid() || !j.fd) return 0;
    const int err = write_all(j.fd.get(), moved_record(to, from, own));
    if (!err) ++j.moved;
    return err;
  };
  struct stat own {};
  if (::lstat(source.c_str(), &own) != 0) return errno;
  if (const int err = note(own)) return err;
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, temp.c_str(), RENAME_NOREPLACE) != 0) return errno;
  struct stat moved {};
  if (::lstat(temp.c_str(), &moved) == 0 && (moved.st_dev != own.st_dev || moved.st_ino != own.st_ino))
    (void)note(moved);
  return 0;
}

void end_temporary() {
  TemporaryJournal& j = temporary_journal();
  std::lock_guard lock(j.mutex);
  if (j.owner != ::getpid() || j.in_making == 0) return;
  if (--j.in_making == 0 && j.folders.size() + j.moved > kFoldersKept && j.fd &&
      ::ftruncate(j.fd.get(), 0) == 0) {
    j.folders.clear();
    j.moved = 0;
    (void)write_all(j.fd.get(), std::string(kHeader) + '\0');
  }
}

void remove_left_temporaries() {
  auto stream = core::DirStream::open(temporary_journal_dir().string());
  if (!stream) return;
  std::vector<std::string> names;
  while (const dirent* d = stream->next()) {
    const std::string_view name = d->d_name;
    if (name.size() == kMarkDigits + kJournalExt.size() && name.ends_with(kJournalExt) &&
        is_hex(name.substr(0, kMarkDigits)))
      names.emplace_back(name);
  }
  for (const auto& name : names) {
    core::UniqueFd fd(::openat(stream->fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    const std::string mark = name.substr(0, kMarkDigits);
    const Records records = records_in(fd.get());
    // Moved items first: what cannot go back is kept from the removal below.
    std::set<Identity> kept;
    for (const auto& item : records.moved)
      if (put_back(item)) kept.insert(item.identity);
    for (const auto& folder : records.folders)
      remove_marked(folder, mark, records.current, kept);
    ::unlinkat(stream->fd(), name.c_str(), 0);
  }
}

}  // namespace kelo::files
