/*
 * Reads a smart-folder rule from JSON, compiles it into a matcher and tests entries against that.
 * convert_arg fills the rule, compile_smart_rule lower-cases its texts and turns the day span into
 * a fixed cutoff, and smart_rule_matches requires every condition that is set to hold. The matcher
 * also carries the query's seen set, results and count, which matching leaves alone: it only
 * reads, so the threads of a walk can share one matcher.
 */
#include "files/smart_rule.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/text.hpp"
#include "framework/args.hpp"

namespace kelo::files {

namespace {

// Built on first use, which is thread-safe for a static, and never freed, so it stays valid while
// other statics are destroyed. The views point into string literals.
const std::unordered_map<std::string_view, std::string_view>& category_table() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string_view, std::string_view>;
    const std::pair<std::string_view, std::vector<std::string_view>> rows[] = {
        {"image",
         {"bmp", "gif", "ico", "jpg", "png", "svg", "tif", "avif", "heic", "heif", "jpeg", "tiff", "webp"}},
        {"audio", {"aac", "m4a", "mp3", "ogg", "wav", "wma", "aiff", "flac", "opus"}},
        {"video", {"ts", "3gp", "avi", "flv", "m4v", "mkv", "mov", "mp4", "mpg", "wmv", "mpeg", "webm"}},
        {"document",
         {"md", "csv", "doc", "key", "odp", "ods", "odt", "pdf", "ppt", "rtf", "txt", "xls", "docx", "epub",
          "pptx", "xlsx", "pages", "numbers"}},
        {"archive", {"7z", "gz", "xz", "bz2", "cab", "iso", "rar", "tar", "zip"}},
        {"program", {"sh", "app", "bat", "cmd", "com", "deb", "exe", "msi", "pkg", "ps1", "rpm", "scr"}},
        {"shortcut", {"lnk", "url"}},
    };
    for (const auto& [category, extensions] : rows)
      for (auto ext : extensions)
        t->emplace(ext, category);
    return t;
  }();
  return *table;
}

// A missing key and an explicit null both leave out untouched; a value is stored only once it has
// converted whole.
template <typename T>
std::optional<std::string> optional_member(const core::Json& object, const char* key, std::optional<T>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  T value{};
  if (auto e = fw::convert_arg(*it, value)) return e;
  out = std::move(value);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> convert_arg(const core::Json& v, SmartRuleDto& out) {
  if (!v.is_object()) return fw::invalid_type(v, "struct SmartRuleDto");
  auto roots = v.find("roots");
  if (roots == v.end()) return "missing field `roots`";
  if (auto e = fw::convert_arg(*roots, out.roots)) return e;
  if (auto e = optional_member(v, "categories", out.categories)) return e;
  if (auto it = v.find("modifiedWithinDays"); it != v.end() && !it->is_null()) {
    if (!it->is_number()) return fw::invalid_type(*it, "f64");
    out.modified_within_days = it->get<double>();
  }
  if (auto e = optional_member(v, "nameContains", out.name_contains)) return e;
  if (auto e = optional_member(v, "recursive", out.recursive)) return e;
  if (auto e = optional_member(v, "source", out.source)) return e;
  return std::nullopt;
}

// The extension is looked up as it stands, so only a lower-case one without its dot finds a row.
std::optional<std::string_view> category_of(const FsEntry& entry) {
  if (entry.is_dir) return "folder";
  if (!entry.is_file) return std::nullopt;
  auto it = category_table().find(entry.ext);
  if (it == category_table().end()) return std::nullopt;
  return it->second;
}

SmartMatcher compile_smart_rule(const SmartRuleDto& rule, std::int64_t now_ms) {
  SmartMatcher m;
  if (rule.categories) {
    m.categories.emplace();
    for (const auto& c : *rule.categories)
      m.categories->insert(core::lower_full(c));
  }
  // Zero, a negative number and NaN all fail this test and set no cutoff.
  if (rule.modified_within_days && *rule.modified_within_days > 0) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const double span = *rule.modified_within_days * 86'400'000.0;
    // kMax as a double rounds up to 2^63, so the comparison catches each span the cast could not
    // hold. Half a day gives 43'200'000.
    const std::int64_t span_ms = span >= static_cast<double>(kMax) ? kMax : static_cast<std::int64_t>(span);
    // Compared before subtracting, which could overflow: with now_ms at -5 and the longest span,
    // the sum is -1 and the cutoff becomes the minimum.
    m.cutoff_ms = now_ms < std::numeric_limits<std::int64_t>::min() + span_ms
                      ? std::numeric_limits<std::int64_t>::min()
                      : now_ms - span_ms;
  }
  if (rule.name_contains) m.name_filter = core::lower_full(*rule.name_contains);
  m.recursive = rule.recursive.value_or(true);
  return m;
}

bool smart_rule_matches(const SmartMatcher& m, const FsEntry& entry) {
  // Folders match only when the rule names "folder"; an empty category list matches nothing.
  if (m.categories) {
    const auto category = category_of(entry);
    if (!category || !m.categories->contains(std::string(*category))) return false;
  } else if (entry.is_dir) {
    return false;
  }
  if (m.cutoff_ms && entry.modified_ms < *m.cutoff_ms) return false;
  if (m.name_filter && core::lower_full(entry.name).find(*m.name_filter) == std::string::npos) return false;
  return true;
}

}  // namespace kelo::files
