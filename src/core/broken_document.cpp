/*
 * Holds rejected document text in memory until a writer saves it through atomic_write, so a failed
 * save leaves the earlier copy intact.
 */
#include "core/broken_document.hpp"

namespace kelo::core {

TakenDocument take_document(std::string text, Json empty, const DocumentCheck& sound) {
  auto parsed = parse_json(text);
  if (parsed && sound(text, *parsed)) return {std::move(*parsed), nullptr};
  return {std::move(empty), std::make_shared<const std::string>(std::move(text))};
}

std::filesystem::path broken_copy_path(const std::filesystem::path& document) {
  std::filesystem::path copy = document;
  copy += ".broken";
  return copy;
}

std::expected<void, WriteError> keep_broken_copy(const std::filesystem::path& document,
                                                 std::string_view text) {
  if (text.empty()) return {};
  // For "a.json" the temporary is "a.json.broken.tmp", apart from the "a.json.tmp" of the
  // document's own write.
  return atomic_write(broken_copy_path(document), text, "broken.tmp");
}

}  // namespace kelo::core
