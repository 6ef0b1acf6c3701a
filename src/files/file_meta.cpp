/*
 * Describes one path for a preview: its status, a kind taken from its name and, for text files,
 * the start of the contents. read_file_meta drives the rest: it refuses or stats the path, asks
 * file_kind, then passes the bytes of read_text_start through decode_lossy and keeps the text if
 * looks_like_text accepts it. Failing to read the contents is no error, the answer then just
 * carries no text. to_json writes the result as an object.
 */
#include "files/file_meta.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <string_view>

#include "core/errors.hpp"
#include "core/unique_fd.hpp"
#include "files/entry.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"

namespace kelo::files {

namespace {

// Entries here and in the lists below must be lower case and without a dot, since listed compares
// exactly with what extension_of returns.
constexpr std::string_view kTextExtensions[] = {
    "c",    "h",    "m",    "r",     "md",     "js",        "ts",        "rs",   "go",   "py",   "cc",
    "sh",   "kt",   "rb",   "pl",    "txt",    "log",       "yml",       "csv",  "tsv",  "xml",  "htm",
    "css",  "mjs",  "jsx",  "tsx",   "cpp",    "hpp",       "bat",       "ps1",  "sql",  "ini",  "cfg",
    "env",  "vue",  "php",  "lua",   "json",   "toml",      "yaml",      "html", "java", "conf", "rust",
    "scss", "less", "dart", "swift", "gradle", "gitignore", "dockerfile"};
constexpr std::string_view kImageExtensions[] = {"png", "jpg",  "gif",  "bmp",  "ico",
                                                 "svg", "jpeg", "webp", "avif", "tiff"};
constexpr std::string_view kAudioExtensions[] = {"mp3", "wav", "ogg", "m4a", "aac", "wma", "flac"};
constexpr std::string_view kVideoExtensions[] = {"mp4", "mkv", "avi", "mov", "wmv", "m4v", "flv", "webm"};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view ext) {
  return std::find(std::begin(list), std::end(list), ext) != std::end(list);
}

bool is_continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return c >= low && c <= high;
}

struct ReadText {
  std::string bytes;
  bool truncated = false;
};

// Opened non-blocking and checked again on the open descriptor, so that a FIFO or device put in the file's
// place never makes the UI thread wait.
std::optional<ReadText> read_text_start(const std::string& path) {
  const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat st {};
  // Tests the descriptor and not the path, so the answer holds for the very file that is read
  // below.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  ReadText out;
  char chunk[TEXT_READ_CHUNK];
  while (true) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or a read error that keeps what was read
    // Cannot be zero or wrap: the loop ends as soon as bytes reaches the cap, so there is room
    // left whenever another chunk arrives.
    const std::size_t left = TEXT_READ_CAP - out.bytes.size();
    const auto got = static_cast<std::size_t>(n);
    out.bytes.append(chunk, std::min(got, left));
    if (got > left || out.bytes.size() == TEXT_READ_CAP) {
      out.truncated = true;
      break;
    }
  }
  return out;
}

}  // namespace

std::string file_kind(std::string_view name) {
  // The case of the name does not matter: "photo.JPG" becomes "jpg" and answers "image".
  const std::string ext = extension_of(name);
  if (ext.empty()) return "other";
  if (listed(kTextExtensions, ext)) return "text";
  if (listed(kImageExtensions, ext)) return "image";
  if (listed(kAudioExtensions, ext)) return "audio";
  if (listed(kVideoExtensions, ext)) return "video";
  if (ext == "pdf") return "pdf";
  return "other";
}

DecodedText decode_lossy(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  DecodedText out;
  // A starting size, not a bound: one invalid byte becomes three bytes of replacement.
  out.text.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Stays 0 for bytes that cannot begin a sequence (0x80 to 0xC1 and 0xF5 upwards); each of
    // those is replaced on its own.
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range allowed for the second byte
    if (b < 0x80) {
      if (b == 0) ++out.suspect;
      out.text.push_back(static_cast<char>(b));
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      // The narrowed second byte rejects overlong forms after E0 and F0, surrogates after ED, and
      // values above U+10FFFF after F4.
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    }
    // Counts the lead byte and the continuation bytes accepted so far. A broken sequence gives one
    // replacement for that whole run, and the byte that broke it is read again as a new start: E2
    // 82 41 has len 2 and becomes one replacement followed by "A".
    std::size_t len = 1;
    bool complete = need > 0;
    for (std::size_t k = 1; k <= need; ++k) {
      if (i + k >= s.size() ||
          !is_continuation(static_cast<unsigned char>(s[i + k]), k == 1 ? low : 0x80, k == 1 ? high : 0xBF)) {
        complete = false;
        break;
      }
      ++len;
    }
    if (complete) {
      const auto sequence = s.substr(i, len);
      // A replacement character already in the file is valid UTF-8 and is copied, but counts as
      // suspect, as it tells of an earlier failed decoding.
      if (sequence == kReplacement) ++out.suspect;
      out.text.append(sequence);
    } else {
      out.text.append(kReplacement);
      ++out.suspect;
    }
    i += len;
  }
  return out;
}

bool looks_like_text(const DecodedText& decoded) {
  // Divides by the bytes of the decoded text, not its characters. Ten stray FF bytes give 10
  // suspects in 30 bytes, a ratio of about 0.33, whereas ten NULs give 1.0. The max keeps an empty
  // file from dividing by zero; its ratio is 0.
  const float ratio =
      static_cast<float>(decoded.suspect) / static_cast<float>(std::max<std::size_t>(decoded.text.size(), 1));
  return ratio < REPLACEMENT_RATIO_LIMIT;
}

std::expected<FileMeta, std::string> read_file_meta(const std::string& path) {
  if (const int refused = path_refusal(path)) return std::unexpected(core::os_error_text(refused));
  struct stat own {};
  struct stat followed {};
  // A broken link passes lstat but fails stat, and so answers with an error instead of a partial
  // record. The error text must be taken before another call can change errno.
  if (::lstat(path.c_str(), &own) != 0 || ::stat(path.c_str(), &followed) != 0)
    return std::unexpected(core::last_os_error_text());
  FileMeta meta;
  meta.path = path;
  meta.name = last_component(path).value_or("");
  meta.is_dir = S_ISDIR(followed.st_mode);
  meta.is_file = S_ISREG(followed.st_mode);
  // Unlike the size in FsEntry, a folder's is not set to 0 here but is what stat reports.
  meta.size = static_cast<std::uint64_t>(followed.st_size);
  meta.modified_ms = modified_ms_of(followed);
  // A FIFO, socket or device is no document, whatever its name says: opening one to show it could wait for
  // a writer forever or read without end.
  meta.kind = meta.is_dir || meta.is_file ? file_kind(meta.name) : "special";
  // The entry's own size decides, as the listing shows it: a link to a large file still gets its start read.
  if (meta.kind == "text" && S_ISREG(followed.st_mode) &&
      static_cast<std::uint64_t>(own.st_size) <= TEXT_SIZE_LIMIT) {
    if (auto read = read_text_start(path)) {
      // A cap that falls inside a character leaves an incomplete sequence at the end, which adds
      // one replacement and one suspect.
      auto decoded = decode_lossy(read->bytes);
      if (looks_like_text(decoded)) meta.text = std::move(decoded.text);
      meta.text_truncated = read->truncated;
    }
  }
  return meta;
}

core::OrderedJson to_json(const FileMeta& meta) {
  core::OrderedJson j = core::OrderedJson::object();
  j.emplace("path", meta.path);
  j.emplace("name", meta.name);
  j.emplace("is_dir", meta.is_dir);
  j.emplace("is_file", meta.is_file);
  j.emplace("size", meta.size);
  j.emplace("modified_ms", meta.modified_ms);
  j.emplace("kind", meta.kind);
  // The key is present either way: null says that no text is offered, while an empty text file
  // gives "".
  j.emplace("text", meta.text ? core::OrderedJson(*meta.text) : core::OrderedJson(nullptr));
  j.emplace("text_truncated", meta.text_truncated);
  return j;
}

}  // namespace kelo::files
