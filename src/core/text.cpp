#include "core/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace kelo::core {

CodePoint decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  const std::size_t need = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (need == 0 || at + need > text.size()) return {0xFFFD, 1};
  char32_t cp = lead & (0x7F >> need);
  for (std::size_t k = 1; k < need; ++k) {
    const auto c = static_cast<unsigned char>(text[at + k]);
    if ((c & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kShortest[need] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {0xFFFD, 1};
  return {cp, need};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto cp = decode_at(text, begin);
    if (!is_white_space(cp.value)) break;
    begin += cp.length;
  }
  // Forward again for the end: a walk backwards would have to find where a sequence starts.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    const auto cp = decode_at(text, i);
    i += cp.length;
    if (!is_white_space(cp.value)) end = i;
  }
  return text.substr(begin, end - begin);
}

namespace {

bool draws_nothing(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Characters that draw as an empty space without being white space. The Hangul fillers are default
// ignorable, yet most fonts draw them as a wide blank, so they are read as one and not dropped.
bool draws_a_blank(char32_t c) {
  return c == 0x2800 || c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
}

// Blanks by class: white space, separators, and the format characters that are not default ignorable
// (those are dropped before), which a row draws as a gap or as a mark that separates nothing.
bool reads_as_blank(char32_t c) {
  if (is_white_space(c)) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_FORMAT_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

// The dots that characters looking like a full stop or a small dot on or above the line draw, so that
// "photo\u2024jpg" reads with an extension as it does on screen. Marks that combine with the letter before
// them, and stops that look like a colon or a dash, are not among them.
std::string_view dots_drawn(char32_t c) {
  switch (c) {
    case 0x00B7:   // middle dot
    case 0x0387:   // Greek ano teleia
    case 0x0701:   // Syriac supralinear full stop
    case 0x0702:   // Syriac sublinear full stop
    case 0x1427:   // Canadian syllabics final middle dot
    case 0x16EB:   // runic single punctuation
    case 0x2022:   // bullet
    case 0x2024:   // one dot leader
    case 0x2027:   // hyphenation point
    case 0x2219:   // bullet operator
    case 0x22C5:   // dot operator
    case 0x2E31:   // word separator middle dot
    case 0x2E33:   // raised dot
    case 0x3002:   // ideographic full stop
    case 0x30FB:   // katakana middle dot
    case 0xA4F8:   // Lisu letter tone mya ti
    case 0xFE52:   // small full stop
    case 0xFF0E:   // full-width full stop
    case 0xFF61:   // half-width ideographic full stop
    case 0xFF65:   // half-width katakana middle dot
    case 0x10101:  // Aegean word separator dot
      return ".";
    case 0x2025:  // two dot leader
      return "..";
    case 0x2026:  // horizontal ellipsis
      return "...";
    default:
      return {};
  }
}

}  // namespace

std::string name_as_read(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t kept_end = 0;  // the end of out after its last character that stays at the end
  for (std::size_t at = 0; at < name.size();) {
    const CodePoint cp = decode_at(name, at);
    at += cp.length;
    if (cp.value == 0xFFFD && cp.length == 1) {
      out.push_back(name[at - 1]);  // not UTF-8: kept inside, dropped at the end
    } else if (draws_a_blank(cp.value)) {
      out.push_back(' ');
    } else if (draws_nothing(cp.value)) {
      continue;
    } else if (reads_as_blank(cp.value)) {
      out.push_back(' ');
    } else if (const auto dots = dots_drawn(cp.value); !dots.empty()) {
      out.append(dots);
    } else {
      out.append(name.substr(at - cp.length, cp.length));
      // A control character draws nothing: at the end it goes with the blanks.
      if (cp.value != '.' && u_charType(static_cast<UChar32>(cp.value)) != U_CONTROL_CHAR)
        kept_end = out.size();
    }
  }
  out.resize(kept_end);
  return out;
}

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

namespace {

void append_lower(std::string& out, std::string_view utf8) {
  if (utf8.empty()) return;
  auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  text.toLower(icu::Locale::getRoot());
  text.toUTF8String(out);
}

}  // namespace

std::string lower_full(std::string_view text) {
  // Most names are ASCII, where the full mapping is the ASCII one; ICU costs a conversion both ways.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return ascii_lower(text);
  std::string out;
  std::size_t run = 0;  // start of the valid text not mapped yet
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint cp = decode_at(text, at);
    if (cp.value == 0xFFFD && cp.length == 1) {
      append_lower(out, text.substr(run, at - run));
      out.push_back(text[at]);
      run = at + 1;
    }
    at += cp.length;
  }
  append_lower(out, text.substr(run));
  return out;
}

}  // namespace kelo::core
