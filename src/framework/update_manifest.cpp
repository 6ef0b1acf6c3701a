/*
 * Turns the JSON text of an update feed into no update, an update with one platform's package, or
 * an error text. read_update_manifest checks the version first and stops there when it is not
 * newer; only then does it read the notes, the date and the platform's entry. Two small helpers
 * separate fields that may be absent from those that must hold text.
 */
#include "framework/update_manifest.hpp"

#include "core/json.hpp"
#include "framework/semver.hpp"

namespace kelo::fw {

namespace {

// The outer expected carries a wrong type, the inner optional an absent value; a key set to null
// counts as absent, while an empty string is kept as a value.
std::expected<std::optional<std::string>, std::string> optional_text(const core::Json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string())
    return std::unexpected(std::string("the update manifest's \"") + key + "\" is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

std::expected<std::string, std::string> required_text(const core::Json& doc, const char* key,
                                                      std::string_view where) {
  const auto it = doc.find(key);
  // Missing, not a string and empty all end in the same error, with where as its tail: the update
  // manifest has no "url" for linux-x86_64.
  std::string text = it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
  if (text.empty())
    return std::unexpected("the update manifest has no \"" + std::string(key) + "\"" + std::string(where));
  return text;
}

}  // namespace

// Fixed when the program is compiled, so it names the architecture of the build, not of the
// machine: a 32-bit x86 build on a 64-bit system still answers linux-i686.
std::string_view update_platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

std::expected<std::optional<UpdateManifest>, std::string> read_update_manifest(std::string_view text,
                                                                               std::string_view platform_key,
                                                                               std::string_view current) {
  auto doc = core::parse_json(text);
  if (!doc) return std::unexpected("the update manifest is not valid JSON: " + doc.error());
  if (!doc->is_object()) return std::unexpected(std::string("the update manifest is not a JSON object"));
  UpdateManifest out;
  auto version = required_text(*doc, "version", "");
  if (!version) return std::unexpected(version.error());
  if (!parse_semver(*version))
    return std::unexpected("the update manifest's version \"" + *version + "\" is not a semantic version");
  const auto newer = is_newer_version(*version, current);
  // The manifest's version has parsed by now, so a failure here is about current.
  if (!newer) return std::unexpected(newer.error());
  // A manifest with 1.0.4 against a current 1.0.4 leaves here, so an old manifest without a
  // package for this platform is no error.
  if (!*newer) return std::optional<UpdateManifest>();
  out.version = std::move(*version);
  auto notes = optional_text(*doc, "notes");
  if (!notes) return std::unexpected(notes.error());
  out.notes = std::move(*notes);
  auto date = optional_text(*doc, "pub_date");
  if (!date) return std::unexpected(date.error());
  out.pub_date = std::move(*date);

  const auto platforms = doc->find("platforms");
  if (platforms == doc->end() || !platforms->is_object())
    return std::unexpected(std::string("the update manifest has no \"platforms\""));
  const auto entry = platforms->find(std::string(platform_key));
  if (entry == platforms->end() || !entry->is_object())
    return std::unexpected("the update manifest has no package for " + std::string(platform_key));
  const std::string where = " for " + std::string(platform_key);
  auto url = required_text(*entry, "url", where);
  if (!url) return std::unexpected(url.error());
  auto signature = required_text(*entry, "signature", where);
  if (!signature) return std::unexpected(signature.error());
  out.url = std::move(*url);
  out.signature = std::move(*signature);
  return std::optional<UpdateManifest>(std::move(out));
}

std::expected<bool, std::string> is_newer_version(std::string_view version, std::string_view current) {
  const auto a = parse_semver(version);
  const auto b = parse_semver(current);
  if (!a) return std::unexpected("\"" + std::string(version) + "\" is not a semantic version");
  if (!b) return std::unexpected("\"" + std::string(current) + "\" is not a semantic version");
  // Strictly greater: 1.0.4 against 1.0.3 gives true, an equal or older version false.
  return compare_semver(*a, *b) > 0;
}

}  // namespace kelo::fw
