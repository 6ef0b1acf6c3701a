/*
 * Walks a JSON text as parser events instead of building a value, and reports the first key
 * repeated within one object in scope. A stack holds one frame per open object or array, with how
 * far the pointer has been followed and the keys seen there. Opening a container derives its frame
 * from its parent and the last key read; closing it pops that frame.
 */
#include "core/json_duplicates.hpp"

#include <cstddef>
#include <set>

#include "core/json.hpp"

namespace kelo::core {

namespace {

// The largest size_t, so it cannot equal a pointer's length; everything nested under such a frame
// stays off the pointer too.
constexpr std::size_t kOffPointer = static_cast<std::size_t>(-1);

class DuplicateFinder : public nlohmann::json_sax<Json> {
 public:
  DuplicateFinder(const std::vector<std::string>& pointer, DuplicateScope scope)
      : pointer_(pointer), scope_(scope) {}
  std::optional<std::string> found;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    frames_.push_back(child(true));
    return true;
  }
  bool key(string_t& k) override {
    Frame& top = frames_.back();
    const bool in_scope =
        top.matched == pointer_.size() && (scope_ == DuplicateScope::AtOrBelowPointer || top.below == 0);
    // Returning false below ends the parse, so the first repeat in text order is the one kept.
    if (in_scope && !top.keys.insert(k).second && !found) found = k;
    pending_key_ = k;
    return !found;
  }
  bool end_object() override {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    frames_.push_back(child(false));
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    bool is_object = false;
    std::size_t matched =
        0;  // how much of the pointer leads here; all of it: the pointer's object or inside it
    std::size_t below = 0;  // levels inside the pointer's object
    std::set<std::string> keys;
  };

  // With pointer {"a","b"}, the root has matched 0, the value of "a" 1 and the value of "b" 2,
  // which is in scope. An empty pointer puts the root itself in scope. The is_object test matters
  // because inside an array pending_key_ still holds an older key.
  Frame child(bool is_object) const {
    Frame f;
    f.is_object = is_object;
    if (frames_.empty()) return f;
    const Frame& parent = frames_.back();
    if (parent.matched == pointer_.size()) {
      f.matched = parent.matched;
      f.below = parent.below + 1;
    } else if (parent.matched != kOffPointer && parent.is_object &&
               pending_key_ == pointer_[parent.matched]) {
      f.matched = parent.matched + 1;
    } else {
      f.matched = kOffPointer;
    }
    return f;
  }

  const std::vector<std::string>& pointer_;
  DuplicateScope scope_;
  std::vector<Frame> frames_;
  std::string pending_key_;
};

}  // namespace

std::optional<std::string> duplicate_key(std::string_view text, const std::vector<std::string>& pointer,
                                         DuplicateScope scope) {
  DuplicateFinder finder(pointer, scope);
  // Owns the characters that text views from here on, so it has to outlive the parse.
  const std::optional<std::string> strict = strict_json_text(text);
  if (strict) text = *strict;
  nlohmann::json::sax_parse(text.begin(), text.end(), &finder, nlohmann::json::input_format_t::json, false);
  return finder.found;
}

}  // namespace kelo::core
