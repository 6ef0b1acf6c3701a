// Chinese descriptions of content types from the shared MIME database's own translations, read from the
// per-type files that update-mime-database writes (<mime folder>/<media>/<subtype>.xml), in the folders GIO
// reads them from.
#include <gio/gio.h>

#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/glib_ptr.hpp"
#include "core/glib_texts.hpp"
#include "core/process_wide.hpp"

namespace kelo::core {

namespace {

// Simplified Chinese first; a comment in traditional characters still reads better than none.
constexpr std::array<std::string_view, 4> kLanguages = {"zh_CN", "zh", "zh_TW", "zh_HK"};

// The <comment> children of the root, by language.
struct Comments {
  int depth = 0;
  bool in_comment = false;
  std::string language;
  std::string text;
  std::unordered_map<std::string, std::string> by_language;
};

void on_start(GMarkupParseContext*, const char* name, const char** attribute_names,
              const char** attribute_values, gpointer data, GError**) {
  auto* comments = static_cast<Comments*>(data);
  if (++comments->depth != 2 || std::string_view(name) != "comment") return;
  comments->in_comment = true;
  comments->language.clear();
  comments->text.clear();
  for (int i = 0; attribute_names[i]; ++i)
    if (std::string_view(attribute_names[i]) == "xml:lang") comments->language = attribute_values[i];
}

void on_end(GMarkupParseContext*, const char*, gpointer data, GError**) {
  auto* comments = static_cast<Comments*>(data);
  if (comments->in_comment && comments->depth == 2) {
    comments->by_language.try_emplace(comments->language, comments->text);
    comments->in_comment = false;
  }
  --comments->depth;
}

void on_text(GMarkupParseContext*, const char* text, gsize length, gpointer data, GError**) {
  auto* comments = static_cast<Comments*>(data);
  if (comments->in_comment) comments->text.append(text, length);
}

// The Chinese comment of the file, if it has one.
std::optional<std::string> chinese_comment(const std::string& path) {
  GCharPtr contents;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), out(contents), &length, nullptr)) return std::nullopt;
  static constexpr GMarkupParser kParser = {on_start, on_end, on_text, nullptr, nullptr};
  Comments comments;
  const CPtr<GMarkupParseContext, g_markup_parse_context_free> context(
      g_markup_parse_context_new(&kParser, G_MARKUP_DEFAULT_FLAGS, &comments, nullptr));
  // A file broken halfway still gives the comments before the break.
  if (g_markup_parse_context_parse(context.get(), contents.get(), static_cast<gssize>(length), nullptr))
    g_markup_parse_context_end_parse(context.get(), nullptr);
  for (const auto language : kLanguages) {
    auto found = comments.by_language.find(std::string(language));
    if (found != comments.by_language.end() && !found->second.empty()) return found->second;
  }
  return std::nullopt;
}

// Only "media/subtype" names a file of a MIME folder.
bool is_type_name(std::string_view type) {
  const auto slash = type.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size()) return false;
  const std::string_view media = type.substr(0, slash);
  const std::string_view sub = type.substr(slash + 1);
  return sub.find('/') == std::string_view::npos && media != "." && media != ".." && sub != "." &&
         sub != ".." && type.find('\0') == std::string_view::npos;
}

// The type that an alias stands for, from the aliases files of the MIME folders.
std::optional<std::string> canonical_of(const std::string& type, const char* const* dirs) {
  for (int i = 0; dirs[i]; ++i) {
    GCharPtr contents;
    if (!g_file_get_contents((std::string(dirs[i]) + "/aliases").c_str(), out(contents), nullptr, nullptr))
      continue;
    std::string_view rest = contents.get();
    while (!rest.empty()) {
      const auto newline = rest.find('\n');
      const std::string_view line = rest.substr(0, newline);
      rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
      const auto space = line.find(' ');
      if (space != std::string_view::npos && line.substr(0, space) == type)
        return std::string(line.substr(space + 1));
    }
  }
  return std::nullopt;
}

std::optional<std::string> comment_in(const std::string& type, const char* const* dirs) {
  for (int i = 0; dirs[i]; ++i)
    if (auto comment = chinese_comment(std::string(dirs[i]) + "/" + type + ".xml")) return comment;
  return std::nullopt;
}

std::string look_up(const std::string& type) {
  if (is_type_name(type)) {
    const char* const* dirs = g_content_type_get_mime_dirs();
    if (auto comment = comment_in(type, dirs)) return *comment;
    // GIO describes an alias as the type it stands for.
    if (auto canonical = canonical_of(type, dirs); canonical && is_type_name(*canonical))
      if (auto comment = comment_in(*canonical, dirs)) return *comment;
  }
  return type + " 类型";
}

}  // namespace

std::string content_type_description(const std::string& content_type) {
  // Each type is read once.
  MimeDescriptions& descriptions = mime_descriptions();
  std::lock_guard lock(descriptions.mutex);
  auto [it, fresh] = descriptions.by_type.try_emplace(content_type);
  if (fresh) it->second = look_up(content_type);
  return it->second;
}

}  // namespace kelo::core
