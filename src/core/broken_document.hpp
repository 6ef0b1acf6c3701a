#pragma once
// The documents whose text, once it no longer parses (cut short by another tool or a full disk), reads as
// their empty form, so that the next write replaces them whole: the settings and the layout profiles. Their
// readers take text through take_document, which notes broken text; their writers keep that text beside
// the document with keep_broken_copy just before the write that replaces it, so that what the user had can
// be recovered. A document that is missing is not broken and leaves nothing to keep.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/atomic_write.hpp"
#include "core/json.hpp"

namespace kelo::core {

struct TakenDocument {
  Json document;  // what the text holds, or the empty form when the text is broken
  std::shared_ptr<const std::string> broken;  // the text, when it is broken; else null
};

// Whether parsed text (and the text itself) is a sound document of its kind.
using DocumentCheck = std::function<bool(std::string_view text, const Json& parsed)>;

// The document that text holds when it parses as JSON and sound accepts it; otherwise empty, with the text
// noted as broken.
TakenDocument take_document(std::string text, Json empty, const DocumentCheck& sound);

// "<name>.broken" beside the document: one kept, replaced by the next breakage.
std::filesystem::path broken_copy_path(const std::filesystem::path& document);

// Writes broken text of the document as its broken copy, whole or not at all. Empty text holds nothing to
// recover: the copy there is (of an earlier breakage) stays.
std::expected<void, WriteError> keep_broken_copy(const std::filesystem::path& document,
                                                 std::string_view text);

}  // namespace kelo::core
