#pragma once
// Keys given twice in a JSON text. A parsed value keeps only the last of two equal keys, so a reader that
// must refuse duplicates looks at the text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelo::core {

enum class DuplicateScope {
  AtPointer,         // the keys of the object the pointer names
  AtOrBelowPointer,  // the keys of that object and of every object inside it
};

// The first repeated key in the scope, found by walking the text's events; nothing when there is none (or the
// pointer names nothing). pointer is a list of object keys from the top.
std::optional<std::string> duplicate_key(std::string_view text, const std::vector<std::string>& pointer,
                                         DuplicateScope scope);

}  // namespace kelo::core
