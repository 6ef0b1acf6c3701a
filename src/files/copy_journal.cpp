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

// A journal is a list of records, each field ended by a NUL. It begins with kHeader. One that begins with
// kHeaderNoMade was left by the run before, which noted moved items by their inode alone and made items not
// at all; one without a header by an older run, whose records name folders only. A folder's record is its
// absolute path; a moved item's record is kMovedTag, then the temporary's and the item's absolute paths and
// the item's identity; a made item's record is kMadeTag, then the temporary's absolute path and the item's
// identity. An identity reads "DEVICE:INODE:BIRTH" (BIRTH in nanoseconds, 0 where the file system keeps
// none), or "DEVICE:INODE" from the run before.
constexpr std::string_view kHeader = "kelo-temporaries 3";
constexpr std::string_view kHeaderNoMade = "kelo-temporaries 2";
constexpr std::string_view kMovedTag = "moved";
constexpr std::string_view kMadeTag = "made";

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

using Inode = std::pair<dev_t, ino_t>;

// What tells an item from any other: its inode, and its birth time, since a file system gives the inode of
// an item removed to the next one made (a folder of the user's made where a temporary was removed).
struct Identity {
  Inode inode;
  std::int64_t born = 0;  // nanoseconds; 0 where the file system keeps no birth time, or an older run's note
};

bool same_item(const Identity& a, const Identity& b) {
  return a.inode == b.inode && (a.born == 0 || b.born == 0 || a.born == b.born);
}

// The identity of the entry name of the folder dir_fd (AT_FDCWD: a path), not followed; own gets its status.
std::optional<Identity> identity_at(int dir_fd, const char* name, struct stat& own) {
  if (::fstatat(dir_fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  Identity id{{own.st_dev, own.st_ino}};
  struct statx sx {};
  if (::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME) && sx.stx_ino == own.st_ino)
    id.born = static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000 + sx.stx_btime.tv_nsec;
  return id;
}

std::string identity_text(const Identity& id) {
  return std::to_string(id.inode.first) + ':' + std::to_string(id.inode.second) + ':' +
         std::to_string(id.born);
}

// What remove_marked does with a folder that carries the mark and that no record accounts for.
enum class MarkedFolders {
  Left,     // an older run made no folder temporaries
  IfEmpty,  // a kill caught it before its identity was noted, so it holds nothing of that run's yet
  Whole,    // a run that noted no identities: it goes with everything in it, as that run's start did
};

// Removes from folder what carries the mark, of this user, never an item in kept: a plain file, a folder as
// told, never a link (nothing below a folder followed).
void remove_marked(const std::string& folder, std::string_view mark, MarkedFolders folders,
                   const std::set<Inode>& kept) {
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
    if (S_ISREG(own.st_mode) || (folders == MarkedFolders::Whole && S_ISDIR(own.st_mode)))
      (void)remove_entry_at(stream->fd(), name.c_str(), own);
    else if (folders == MarkedFolders::IfEmpty && S_ISDIR(own.st_mode))
      (void)::unlinkat(stream->fd(), name.c_str(), AT_REMOVEDIR);
  }
}

// A temporary the journal identifies: one made by the run, or one holding an item moved there.
struct NotedItem {
  std::string temp;
  std::string source;  // a moved item's: where it was
  Identity identity;
};

struct Records {
  MarkedFolders marked_folders = MarkedFolders::Left;
  std::vector<std::string> folders;
  std::vector<NotedItem> made;
  std::vector<NotedItem> moved;
};

std::optional<Identity> identity_in(std::string_view text) {
  std::uint64_t numbers[3] = {0, 0, 0};
  std::size_t count = 0;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (;;) {
    if (count == std::size(numbers)) return std::nullopt;
    const auto read = std::from_chars(at, end, numbers[count++]);
    if (read.ec != std::errc()) return std::nullopt;
    if (read.ptr == end) break;
    if (*read.ptr != ':') return std::nullopt;
    at = read.ptr + 1;
  }
  if (count < 2) return std::nullopt;
  return Identity{{static_cast<dev_t>(numbers[0]), static_cast<ino_t>(numbers[1])},
                  static_cast<std::int64_t>(numbers[2])};
}

// What stands at a noted temporary, looked at through its open folder.
struct AtTemporary {
  enum Kind {
    Nothing,
    Noted,       // the item the journal noted
    SwappedOut,  // what stood at the target: the noted item took its place, beside the temporary
    Foreign,     // anything else: the user's, made under that name since
  } kind = Nothing;
  std::optional<core::DirStream> folder;
  std::string name;
  struct stat own {};
};

AtTemporary look_at(const NotedItem& item) {
  AtTemporary at;
  auto name = last_component(item.temp);
  auto folder = core::DirStream::open(parent_of(item.temp));
  if (!name || !folder) return at;
  at.name = std::move(*name);
  const auto found = identity_at(folder->fd(), at.name.c_str(), at.own);
  if (!found) return at;
  at.folder = std::move(*folder);
  if (same_item(*found, item.identity)) {
    at.kind = AtTemporary::Noted;
    return at;
  }
  // The swap puts the item in its target's place, a sibling of the temporary, whatever its name.
  at.kind = AtTemporary::Foreign;
  while (const dirent* d = at.folder->next()) {
    struct stat sibling {};
    if (d->d_ino != item.identity.inode.second || at.name == d->d_name) continue;
    if (const auto id = identity_at(at.folder->fd(), d->d_name, sibling);
        id && same_item(*id, item.identity)) {
      at.kind = AtTemporary::SwappedOut;
      break;
    }
  }
  return at;
}

void remove_at(AtTemporary& at) {
  if (at.own.st_uid == ::geteuid()) (void)remove_entry_at(at.folder->fd(), at.name.c_str(), at.own);
}

// Moves the item at its temporary back, or beside it under a free visible name; answers whether the
// temporary still holds the moved item (nothing could take it), which is then left where it is.
bool put_back(const NotedItem& item) {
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
      records.marked_folders = MarkedFolders::IfEmpty;
    } else if (i == 0 && fields[i] == kHeaderNoMade) {
      records.marked_folders = MarkedFolders::Whole;
    } else if (fields[i].starts_with('/')) {
      if (seen.insert(fields[i]).second) records.folders.push_back(std::move(fields[i]));
    } else if (fields[i] == kMovedTag && i + 3 < fields.size()) {
      // A record cut short was written before its rename, which then never happened.
      if (const auto identity = identity_in(fields[i + 3]))
        records.moved.push_back({std::move(fields[i + 1]), std::move(fields[i + 2]), *identity});
      i += 3;
    } else if (fields[i] == kMadeTag && i + 2 < fields.size()) {
      // A record cut short names nothing certain: its temporary goes as one a kill caught before its note.
      if (const auto identity = identity_in(fields[i + 2]))
        records.made.push_back({std::move(fields[i + 1]), {}, *identity});
      i += 2;
    }
  }
  return records;
}

// Writes a record about an item, for this process's journal; 0 when there is none (nothing is removed after
// a kill either), else 0 or errno.
int note(const std::string& record) {
  TemporaryJournal& j = temporary_journal();
  std::lock_guard lock(j.mutex);
  if (j.owner != ::getpid() || !j.fd) return 0;
  const int err = write_all(j.fd.get(), record);
  if (!err) ++j.items;
  return err;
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
  // Noted before the rename, and again should the rename have taken another item than the one looked at (the
  // source replaced in between): a start puts back only the item it finds under its own identity.
  const auto moved_record = [&](const Identity& id) {
    return std::string(kMovedTag) + '\0' + to + '\0' + from + '\0' + identity_text(id) + '\0';
  };
  struct stat own {};
  const auto looked = identity_at(AT_FDCWD, source.c_str(), own);
  if (!looked) return errno;
  if (const int err = note(moved_record(*looked))) return err;
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, temp.c_str(), RENAME_NOREPLACE) != 0) return errno;
  struct stat moved {};
  if (const auto there = identity_at(AT_FDCWD, temp.c_str(), moved); there && !same_item(*there, *looked))
    (void)note(moved_record(*there));
  return 0;
}

int note_made_temporary(const std::string& path) {
  const auto name = last_component(path);
  if (!name) return 0;
  {
    TemporaryJournal& j = temporary_journal();
    std::lock_guard lock(j.mutex);
    if (j.owner != ::getpid() || !j.fd || !carries_mark(*name, j.mark)) return 0;
  }
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(path, ec).string();
  if (ec) return ec.value();
  struct stat own {};
  const auto id = identity_at(AT_FDCWD, path.c_str(), own);
  if (!id) return errno;
  return note(std::string(kMadeTag) + '\0' + absolute + '\0' + identity_text(*id) + '\0');
}

void end_temporary() {
  TemporaryJournal& j = temporary_journal();
  std::lock_guard lock(j.mutex);
  if (j.owner != ::getpid() || j.in_making == 0) return;
  if (--j.in_making == 0 && j.folders.size() + j.items > kFoldersKept && j.fd &&
      ::ftruncate(j.fd.get(), 0) == 0) {
    j.folders.clear();
    j.items = 0;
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
    // What is not the run's own, or cannot go back, is kept from the removal below.
    std::set<Inode> kept;
    // Made temporaries first: the one a move that had to copy made in place of its rename is noted after
    // the moved item that never reached it.
    for (const auto& item : records.made) {
      AtTemporary at = look_at(item);
      if (at.kind == AtTemporary::Noted || at.kind == AtTemporary::SwappedOut) remove_at(at);
      if (at.kind == AtTemporary::Foreign) kept.insert({at.own.st_dev, at.own.st_ino});
    }
    for (const auto& item : records.moved) {
      AtTemporary at = look_at(item);
      if (at.kind == AtTemporary::SwappedOut) {
        remove_at(at);
      } else if ((at.kind == AtTemporary::Noted && put_back(item)) || at.kind == AtTemporary::Foreign) {
        kept.insert({at.own.st_dev, at.own.st_ino});
      }
    }
    for (const auto& folder : records.folders)
      remove_marked(folder, mark, records.marked_folders, kept);
    ::unlinkat(stream->fd(), name.c_str(), 0);
  }
}

}  // namespace kelo::files
