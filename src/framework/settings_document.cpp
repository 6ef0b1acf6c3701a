#include "framework/settings_document.hpp"

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/atomic_write.hpp"
#include "core/broken_document.hpp"
#include "core/errors.hpp"
#include "core/file_identity.hpp"
#include "core/state_file.hpp"
#include "framework/process_wide.hpp"
#include "platform/paths.hpp"

namespace kelo::fw {

namespace {

constexpr const char* kPatchNotObject = "设置补丁必须是 JSON 对象";
constexpr const char* kCannotRead = "无法读取设置：";
constexpr const char* kCannotCreateFolder = "无法创建设置目录：";
constexpr const char* kCannotWrite = "无法写入设置：";

// The file's bytes, or the errno of a failure. A missing file (or a missing folder on the way) is not a
// failure of reading: there is nothing to lose, so it reads as empty. identity is set when a file was read.
std::expected<std::string, int> read_settings_bytes(const std::filesystem::path& path,
                                                    std::optional<core::FileIdentity>& identity) {
  core::FileIdentity opened;
  auto bytes = core::read_state_file(path, core::kDocumentCap, &opened);
  if (!bytes) {
    if (bytes.error().missing()) return std::string();
    return std::unexpected(bytes.error().err);
  }
  identity = opened;
  return std::move(*bytes);
}

// Text that is not a JSON object counts as the empty document, so that a broken file is replaced by the next
// write (which keeps the text beside it first).
core::TakenDocument parse_settings(std::string bytes) {
  return core::take_document(std::move(bytes), core::Json::object(),
                             [](std::string_view, const core::Json& parsed) { return parsed.is_object(); });
}

// The document as read, and the file's text when it was broken.
struct SettingsRead {
  std::shared_ptr<const core::Json> document;
  std::shared_ptr<const std::string> broken;
};

void keep_copy(SettingsCopy& copy, const std::filesystem::path& path, const core::FileIdentity& identity,
               bool settled, const SettingsRead& read) {
  std::lock_guard lock(copy.mutex);
  copy.path = path;
  copy.identity = identity;
  copy.settled = settled;
  copy.document = read.document;
  copy.broken = read.broken;
}

// The document, or the errno when the file exists but cannot be read. The copy in memory answers while the
// file keeps the identity the copy was read under and that identity had settled by then; otherwise the file
// is read again, and its identity is taken from the opened file before its bytes are read.
std::expected<SettingsRead, int> read_settings(const std::filesystem::path& path) {
  SettingsCopy& copy = settings_copy();
  if (const auto identity = core::file_identity(path)) {
    std::lock_guard lock(copy.mutex);
    if (copy.document && copy.settled && copy.path == path && copy.identity == *identity)
      return SettingsRead{copy.document, copy.broken};
  }
  const std::int64_t read_time_ns = core::realtime_ns();
  std::optional<core::FileIdentity> identity;
  auto bytes = read_settings_bytes(path, identity);
  if (!bytes) return std::unexpected(bytes.error());
  // A missing file is the empty document, not a broken one.
  if (!identity) return SettingsRead{std::make_shared<const core::Json>(core::Json::object()), nullptr};
  auto taken = parse_settings(std::move(*bytes));
  SettingsRead read{std::make_shared<const core::Json>(std::move(taken.document)), std::move(taken.broken)};
  keep_copy(copy, path, *identity, core::identity_settled(*identity, read_time_ns), read);
  return read;
}

}  // namespace

std::filesystem::path settings_path() {
  return platform::data_dir() / "settings.json";
}

core::Json load_settings(const std::filesystem::path& path) {
  auto read = read_settings(path);
  return read ? *read->document : core::Json::object();
}

std::expected<core::Json, std::string> read_settings_document(const std::filesystem::path& path) {
  auto read = read_settings(path);
  if (!read) return std::unexpected(kCannotRead + core::os_error_text(read.error()));
  return *read->document;
}

void merge_json_patch(core::Json& target, const core::Json& patch) {
  for (const auto& [key, value] : patch.items()) {
    if (value.is_null()) {
      target.erase(key);
    } else if (value.is_object()) {
      auto& member = target[key];
      if (!member.is_object()) member = core::Json::object();
      merge_json_patch(member, value);
    } else {
      target[key] = value;
    }
  }
}

std::expected<core::Json, std::string> update_settings(
    const core::Json& patch, const std::function<void(const core::Json&)>& after_write) {
  if (!patch.is_object()) return std::unexpected(kPatchNotObject);

  SettingsCopy& copy = settings_copy();
  std::lock_guard lock(copy.writes);
  const auto path = settings_path();
  // A file that exists but cannot be read now (permissions, I/O) must not be replaced by the patch alone:
  // that would throw the user's settings away.
  auto current = read_settings(path);
  if (!current) return std::unexpected(kCannotRead + core::os_error_text(current.error()));
  auto document = std::make_shared<core::Json>(*current->document);
  merge_json_patch(*document, patch);

  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(kCannotCreateFolder + core::os_error_text(ec));
  }
  const std::string text = core::to_pretty_json(*document);
  if (text.size() > core::kDocumentCap) return std::unexpected(kCannotWrite + core::os_error_text(EFBIG));
  // Text that no longer parsed is replaced by this write only once it is kept.
  if (current->broken) {
    if (auto kept = core::keep_broken_copy(path, *current->broken); !kept)
      return std::unexpected(kCannotWrite + kept.error().text());
  }
  if (auto written = core::atomic_write(path, text, "json.tmp"); !written)
    return std::unexpected(kCannotWrite + written.error().text());
  // The merged document becomes the copy, never settled: the stat after the rename may already see another
  // writer's file, so the next reads go to the file until one of them finds an identity that has settled.
  if (const auto identity = core::file_identity(path))
    keep_copy(copy, path, *identity, false, {document, nullptr});

  if (after_write) after_write(*document);
  return *document;
}

bool desktop_takeover_enabled() {
  const auto read = read_settings(settings_path());
  if (!read) return true;
  const core::Json& document = *read->document;
  if (!document.contains("desktop")) return true;
  const auto& desktop = document.at("desktop");
  if (!desktop.is_object() || !desktop.contains("takeover")) return true;
  const auto& takeover = desktop.at("takeover");
  return takeover.is_boolean() ? takeover.get<bool>() : true;
}

}  // namespace kelo::fw
