#include "files/program_names.hpp"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "platform/default_apps.hpp"

namespace kelo::files {

namespace {

// Extensions of programs of their own on Linux: bundles, installers, build outputs and builds named for the
// machine they run on, as release builds name it.
constexpr std::array<std::string_view, 26> kProgramExtensions = {
    "aarch64", "amd64",   "appimage", "arm64", "armel", "armhf", "armv6l",  "armv7",    "armv7l",
    "bin",     "elf",     "i386",     "i486",  "i586",  "i686",  "loong64", "mips64el", "out",
    "ppc64el", "ppc64le", "riscv64",  "run",   "s390x", "x64",   "x86",     "x86_64"};

// The content type an extension names, read as the extension of a name.
std::string type_of_extension(std::string_view extension) {
  return platform::type_of_name("x." + std::string(extension));
}

// A version ("python3.8", "tool-1.2", "tool-1.2.3-rc1") or a program's own extension. A version begins with a
// digit and names no type ("3gp" does); digits alone are one even where GIO reads a manual page's section.
bool is_program_extension(std::string_view extension) {
  if (extension.empty()) return false;
  if (extension.find_first_not_of("0123456789") == std::string_view::npos) return true;
  if (extension.front() >= '0' && extension.front() <= '9' && type_of_extension(extension).empty())
    return true;
  return std::ranges::find(kProgramExtensions, core::ascii_lower(extension)) != kProgramExtensions.end();
}

bool is_script_extension(std::string_view extension) {
  return platform::is_program_type(type_of_extension(extension));
}

// Whether a part of a name, read as an extension, names a type of file that does not run: a document. So
// does its head before a "-", "_" or "+": "photo.jpg-1.2" is still a picture's name with a number after it.
bool names_a_document(std::string_view part) {
  const auto names = [](std::string_view extension) {
    if (extension.empty() || is_program_extension(extension)) return false;
    const std::string type = type_of_extension(extension);
    return !type.empty() && !platform::is_program_type(type);
  };
  return names(part) || names(part.substr(0, part.find_first_of("-_+")));
}

struct SpoofCloser {
  void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

// Opened once: its tables are large. Once configured, its checks and skeletons are safe to use from any
// thread at once (they take it as const).
const USpoofChecker* spoof_checker() {
  static const std::unique_ptr<USpoofChecker, SpoofCloser> checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USpoofChecker, SpoofCloser> opened(uspoof_open(&status));
    if (U_FAILURE(status)) return std::unique_ptr<USpoofChecker, SpoofCloser>();
    uspoof_setRestrictionLevel(opened.get(), USPOOF_HIGHLY_RESTRICTIVE);
    uspoof_setChecks(opened.get(), USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS,
                     &status);
    if (U_FAILURE(status)) return std::unique_ptr<USpoofChecker, SpoofCloser>();
    return opened;
  }();
  return checker.get();
}

bool is_letter(char32_t c) {
  return U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK;
}
bool is_mark(char32_t c) {
  return U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK;
}
bool is_decimal_digit(char32_t c) {
  return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool nfkc_stable(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
  if (U_FAILURE(status)) return false;
  std::vector<UChar> utf16(name.size() + 1);
  int32_t length = 0;
  u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &length, name.data(),
                static_cast<int32_t>(name.size()), &status);
  if (U_FAILURE(status)) return false;
  const bool normalized = unorm2_isNormalized(nfkc, utf16.data(), length, &status);
  return U_SUCCESS(status) && normalized;
}

bool passes_spoof_checks(std::string_view name) {
  const USpoofChecker* checker = spoof_checker();
  if (checker == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t failed =
      uspoof_check2UTF8(checker, name.data(), static_cast<int32_t>(name.size()), nullptr, &status);
  return U_SUCCESS(status) && failed == 0;
}

// Plain: nothing in the name draws otherwise than the letters it is made of suggest, and nothing draws as a
// gap that could push the rest of it out of a tile's view.
bool is_plain(std::string_view name) {
  if (name.empty()) return false;
  bool after_blank = false;
  bool on_a_letter = false;  // whether a mark here sits on a letter
  for (std::size_t at = 0; at < name.size();) {
    const core::CodePoint cp = core::decode_at(name, at);
    if (cp.value == 0xFFFD && cp.length == 1) return false;  // not UTF-8
    at += cp.length;
    const char32_t c = cp.value;
    if (c == ' ') {
      if (after_blank) return false;
      after_blank = true;
      on_a_letter = false;
      continue;
    }
    after_blank = false;
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;
      on_a_letter = is_letter(c);
    } else if (is_letter(c)) {
      on_a_letter = true;
    } else if (is_decimal_digit(c)) {
      on_a_letter = false;
    } else if (!is_mark(c) || !on_a_letter) {
      return false;
    }
  }
  return nfkc_stable(name) && passes_spoof_checks(name);
}

// The name with each character beyond ASCII read as its TR39 confusable skeleton, so that a letter drawn as
// a dot or as another letter counts as what it looks like: "photo\u0660j\u0440g" reads "photo.jpg". ASCII
// stays as it is: the skeleton would read "1" as "l" and "m" as "rn", and make "tool-1.0" lose its version.
std::string as_look_alikes(std::string_view name) {
  const USpoofChecker* checker = spoof_checker();
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    const core::CodePoint cp = core::decode_at(name, at);
    const std::string_view character = name.substr(at, cp.length);
    at += cp.length;
    if (cp.value < 0x80 || checker == nullptr) {
      out.append(character);
      continue;
    }
    char skeleton[64];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uspoof_getSkeletonUTF8(checker, 0, character.data(), static_cast<int32_t>(character.size()), skeleton,
                               static_cast<int32_t>(sizeof skeleton), &status);
    if (U_SUCCESS(status) && length > 0)
      out.append(skeleton, static_cast<std::size_t>(length));
    else
      out.append(character);
  }
  return out;
}

// What stands before a part of a name: the part after a mark is what the eye takes for an extension; the
// ASCII after another script's letters reads on its own too ("写真jpg"), but as a word, not an extension.
enum class Before { Start, Blank, Script, Mark };

// Letters, digits, "-", "_" and "+" make the words of a name; Latin letters beyond ASCII belong to them, as
// in "café". Anything else is a blank, another script's letter or mark, or a mark that may draw as a dot.
std::optional<Before> separator_kind(char32_t c) {
  if (c < 0x80 ? is_letter(c) || is_decimal_digit(c) || c == '-' || c == '_' || c == '+'
               : (is_letter(c) || is_decimal_digit(c)) &&
                     uscript_getScript(static_cast<UChar32>(c), nullptr) == USCRIPT_LATIN)
    return std::nullopt;
  if (core::is_white_space(c)) return Before::Blank;
  if (c >= 0x80 && (is_letter(c) || is_decimal_digit(c) || is_mark(c))) return Before::Script;
  return Before::Mark;
}

struct Part {
  std::string_view text;
  Before before;
};

struct Reading {
  std::vector<Part> parts;  // the words of the name and what stands before each
  std::string_view ending;  // after the last mark, without blanks at its end: empty when there is none
};

Reading read(std::string_view name) {
  Reading reading;
  Before before = Before::Start;
  std::size_t start = std::string_view::npos;
  std::size_t after_mark = std::string_view::npos;
  const auto close = [&](std::size_t end) {
    if (start != std::string_view::npos) reading.parts.push_back({name.substr(start, end - start), before});
    start = std::string_view::npos;
  };
  for (std::size_t at = 0; at < name.size();) {
    const core::CodePoint cp = core::decode_at(name, at);
    const auto kind = separator_kind(cp.value);
    if (!kind) {
      if (start == std::string_view::npos) start = at;
    } else {
      close(at);
      before = *kind;
      if (*kind == Before::Mark) after_mark = at + cp.length;
    }
    at += cp.length;
  }
  close(name.size());
  if (after_mark != std::string_view::npos) reading.ending = core::trim_ascii_space(name.substr(after_mark));
  return reading;
}

enum class Verdict { Program, Document, NoExtension };

Verdict judge(std::string_view name, bool scripts) {
  const Reading reading = read(name);
  for (const Part& part : reading.parts) {
    if (!reading.ending.empty() && part.text.data() >= reading.ending.data()) break;
    if ((part.before == Before::Mark || part.before == Before::Script) && names_a_document(part.text))
      return Verdict::Document;
  }
  if (reading.ending.empty()) return Verdict::NoExtension;
  if (is_program_extension(reading.ending) || (scripts && is_script_extension(reading.ending)))
    return Verdict::Program;
  return Verdict::Document;
}

bool reads_so(std::string_view name, bool scripts) {
  if (!is_plain(name)) return false;
  const Verdict verdict = judge(name, scripts);
  if (verdict == Verdict::Document) return false;
  const bool ascii = std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && judge(as_look_alikes(name), scripts) == Verdict::Document) return false;
  if (verdict == Verdict::Program) return true;
  // No extension: the whole name may still be a document's ("README", "Makefile").
  const std::string type = platform::type_of_name(std::string(name));
  return type.empty() || platform::is_program_type(type);
}

}  // namespace

bool reads_as_program(std::string_view name) {
  return reads_so(name, false);
}

bool reads_as_program_or_script(std::string_view name) {
  return reads_so(name, true);
}

}  // namespace kelo::files
