#include "files/copy_journal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/dir_stream.hpp"
#include "core/unique_fd.hpp"
#include "files/process_wide.hpp"
#include "platform/paths.hpp"

namespace kelo::files {

namespace {

constexpr std::string_view kJournalExt = ".journal";
constexpr std::size_t kMarkDigits = 8;
// Beyond this many folders the journal starts afresh, at a moment when no temporary is in the making.
constexpr std::size_t kFoldersKept = 256;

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
}

bool write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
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

void remove_marked(const std::string& folder, std::string_view mark) {
  auto stream = core::DirStream::open(folder);
  if (!stream) return;
  std::vector<std::string> marked;
  while (const dirent* d = stream->next())
    if (carries_mark(d->d_name, mark)) marked.emplace_back(d->d_name);
  for (const auto& name : marked) {
    struct stat own {};
    // Only a plain file of this user: what a copy of this program made, never a folder or a link.
    if (::fstatat(stream->fd(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(own.st_mode) &&
        own.st_uid == ::geteuid())
      ::unlinkat(stream->fd(), name.c_str(), 0);
  }
}

std::vector<std::string> folders_in(int fd) {
  std::string text;
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  std::vector<std::string> folders;
  std::unordered_set<std::string> seen;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    // A record cut short by the kill has no end mark and names nothing certain.
    if (end == std::string::npos) break;
    std::string folder = text.substr(at, end - at);
    if (!folder.empty() && seen.insert(folder).second) folders.push_back(std::move(folder));
    at = end + 1;
  }
  return folders;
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
    if (!ec && write_all(j.fd.get(), absolute + '\0')) j.folders.insert(folder);
  }
  return j.mark;
}

void end_temporary() {
  TemporaryJournal& j = temporary_journal();
  std::lock_guard lock(j.mutex);
  if (j.owner != ::getpid() || j.in_making == 0) return;
  if (--j.in_making == 0 && j.folders.size() > kFoldersKept && j.fd && ::ftruncate(j.fd.get(), 0) == 0)
    j.folders.clear();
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
    for (const auto& folder : folders_in(fd.get()))
      remove_marked(folder, mark);
    ::unlinkat(stream->fd(), name.c_str(), 0);
  }
}

}  // namespace kelo::files
