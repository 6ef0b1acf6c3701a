#include "framework/settings_document.hpp"

#include <mutex>
#include <system_error>

#include "core/atomic_write.hpp"
#include "core/errors.hpp"
#include "core/state_file.hpp"
#include "platform/paths.hpp"

namespace kelo::fw {

namespace {

constexpr const char* kPatchNotObject = "设置补丁必须是 JSON 对象";
constexpr const char* kCannotRead = "无法读取设置：";
constexpr const char* kCannotCreateFolder = "无法创建设置目录：";
constexpr const char* kCannotWrite = "无法写入设置：";

std::mutex& settings_write_mutex() {
  static std::mutex m;
  return m;
}

// The file's bytes, or the errno of a failure. A missing file (or a missing folder on the way) is not a
// failure of reading: there is nothing to lose, so it reads as empty.
std::expected<std::string, int> read_settings_bytes(const std::filesystem::path& path) {
  auto bytes = core::read_state_file(path, core::kDocumentCap);
  if (!bytes) {
    if (bytes.error().missing()) return std::string();
    return std::unexpected(bytes.error().err);
  }
  return std::move(*bytes);
}

// The document, or the errno when the file exists but cannot be read. Text that is not a JSON object counts
// as the empty document, so that a broken file is replaced by the next write.
std::expected<core::Json, int> read_settings(const std::filesystem::path& path) {
  auto bytes = read_settings_bytes(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto parsed = core::parse_json(*bytes);
  if (!parsed || !parsed->is_object()) return core::Json::object();
  return std::move(*parsed);
}

}  // namespace

std::filesystem::path settings_path() {
  return platform::data_dir() / "settings.json";
}

core::Json load_settings(const std::filesystem::path& path) {
  return read_settings(path).value_or(core::Json::object());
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

  std::lock_guard lock(settings_write_mutex());
  const auto path = settings_path();
  // A file that exists but cannot be read now (permissions, I/O) must not be replaced by the patch alone:
  // that would throw the user's settings away.
  auto document = read_settings(path);
  if (!document) return std::unexpected(kCannotRead + core::os_error_text(document.error()));
  merge_json_patch(*document, patch);

  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(kCannotCreateFolder + core::os_error_text(ec));
  }
  if (auto written = core::atomic_write(path, core::to_pretty_json(*document), "json.tmp"); !written)
    return std::unexpected(kCannotWrite + written.error().text());

  if (after_write) after_write(*document);
  return std::move(*document);
}

bool desktop_takeover_enabled() {
  const auto document = load_settings(settings_path());
  if (!document.contains("desktop")) return true;
  const auto& desktop = document.at("desktop");
  if (!desktop.is_object() || !desktop.contains("takeover")) return true;
  const auto& takeover = desktop.at("takeover");
  return takeover.is_boolean() ? takeover.get<bool>() : true;
}

}  // namespace kelo::fw
