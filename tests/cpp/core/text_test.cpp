// The shared text rules: decoding, White_Space trims, the ASCII helpers and the full lower case, which must
// fold the same way whatever locale the process runs under.
#include <clocale>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include "core/text.hpp"

namespace kelo::core {
namespace {

// The UTF-8 form of one code point.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

const std::vector<char32_t> kWhiteSpace = {
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

TEST(Text, EveryWhiteSpaceCodePointTrimsAtBothEnds) {
  for (char32_t c : kWhiteSpace) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    const std::string ws = utf8(c);
    EXPECT_EQ(trim_white_space(ws + ws + "a " + ws + "b" + ws), "a " + ws + "b")
        << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(trim_white_space(ws), "") << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Text, TrimTable) {
  const std::string nbsp = utf8(0xA0), ideographic = utf8(0x3000), zwsp = utf8(0x200B);
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"name", "name"},
      {nbsp + "名前" + nbsp, "名前"},
      {ideographic + "名前" + ideographic, "名前"},
      {nbsp + ideographic + " a b\t" + ideographic + nbsp, "a b"},
      // Zero width space is no white space: it stays, and so does everything inside it.
      {zwsp + "x" + zwsp, zwsp + "x" + zwsp},
      {" " + zwsp + " ", zwsp},
      // Bytes that are not UTF-8 are kept, never half-eaten.
      {" \xC3 ", "\xC3"},
      {"\xE3\x80 ", "\xE3\x80"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
  for (char32_t c : {0x200Bu, 0xFEFFu, 0x180Eu, 0x61u, 0xFFFDu})
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Text, NameAsReadTable) {
  const std::string zwsp = utf8(0x200B), bom = utf8(0xFEFF), rlo = utf8(0x202E), nbsp = utf8(0xA0);
  const std::string replacement = utf8(0xFFFD);
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"photo.jpg", "photo.jpg"},
      {"photo.jpg \t\n\r" + nbsp + utf8(0x3000) + utf8(0x2028), "photo.jpg"},
      {"photo.jpg..." + bom + ".", "photo.jpg"},
      {"photo.jp" + zwsp + "g" + zwsp, "photo.jpg"},
      {"pho" + rlo + "to.jpg", "photo.jpg"},  // what draws nothing goes wherever it stands
      {"photo.jpg\xff", "photo.jpg"},
      {"photo.jpg\xe3\x80 \xc3", "photo.jpg"},
      {"ph\xffoto.jpg", "ph\xffoto.jpg"},                      // not UTF-8 inside: kept as it is
      {"photo.jpg" + replacement, "photo.jpg" + replacement},  // a real U+FFFD draws a mark
      {"my file .txt", "my file .txt"},
      {"tool-1.2", "tool-1.2"},
      {" .hidden", " .hidden"},
      {zwsp + ". ", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(name_as_read(c.in), c.out) << c.in;
}

// Characters that look like blanks or full stops read as those, so a name's extension is where the eye
// finds it; letters that merely look like others stay what they are.
TEST(Text, NameAsReadTakesLookAlikesForBlanksAndDots) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"photo.jpg" + utf8(0x2800), "photo.jpg"},
      {"photo.jpg" + utf8(0x3164) + utf8(0x115F) + utf8(0x1160) + utf8(0xFFA0), "photo.jpg"},
      {"photo.j" + utf8(0x3164) + "pg", "photo.j pg"},  // a filler draws a gap, unlike a zero-width space
      {"my" + utf8(0xA0) + "file" + utf8(0x3000) + "x.txt", "my file x.txt"},
      {"photo" + utf8(0x0600) + "jpg", "photo jpg"},  // a format character that draws something
      {"a\tb", "a b"},
      {"photo" + utf8(0x2024) + "jpg", "photo.jpg"},
      {"photo" + utf8(0xFF0E) + "jpg" + utf8(0x3002), "photo.jpg"},
      {"report" + utf8(0x2024) + "pdf" + utf8(0x2800), "report.pdf"},
      {"a" + utf8(0xFE52) + "b" + utf8(0x00B7) + "c" + utf8(0x2E33) + "d" + utf8(0x0701) + "e", "a.b.c.d.e"},
      {"a" + utf8(0x2026) + "b" + utf8(0x2025) + "c", "a...b..c"},
      {"photo" + utf8(0x10101) + "jpg", "photo.jpg"},
      {"photo.j" + utf8(0x0440) + "g", "photo.j" + utf8(0x0440) + "g"},
      {"photo.jp" + utf8(0x011D), "photo.jp" + utf8(0x011D)},
      {"photo.jpg" + utf8(0x0302), "photo.jpg" + utf8(0x0302)},
      {"photo" + utf8(0x0589) + "jpg", "photo" + utf8(0x0589) + "jpg"},  // reads as a colon
      {"\x01tool\x01", "\x01tool"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(name_as_read(c.in), c.out) << c.in;
}

TEST(Text, DecodeTable) {
  struct Case {
    std::string in;
    char32_t value;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"a", U'a', 1},
      {"é", 0xE9, 2},
      {"名", 0x540D, 3},
      {"😀", 0x1F600, 4},
      {"\x80", 0xFFFD, 1},              // a continuation byte alone
      {"\xC3", 0xFFFD, 1},              // cut short
      {"\xC3(", 0xFFFD, 1},             // not followed by a continuation
      {"\xC0\xA0", 0xFFFD, 1},          // overlong space
      {"\xE0\x80\xA0", 0xFFFD, 1},      // overlong space
      {"\xED\xA0\x80", 0xFFFD, 1},      // a surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // past U+10FFFF
      {"\xFF", 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    const auto cp = decode_at(c.in, 0);
    EXPECT_EQ(static_cast<unsigned>(cp.value), static_cast<unsigned>(c.value)) << c.in;
    EXPECT_EQ(cp.length, c.length) << c.in;
  }
}

TEST(Text, AsciiHelpers) {
  EXPECT_EQ(trim_ascii_space(" \t\r\n x y \v\f"), "x y");
  EXPECT_EQ(trim_ascii_space(" \t "), "");
  EXPECT_EQ(trim_ascii_space(utf8(0xA0) + "x"), utf8(0xA0) + "x");
  EXPECT_EQ(ascii_lower("AbZ-É"), "abz-É");
  EXPECT_TRUE(ascii_equal_ignoring_case("Kelo.EXE", "kelo.exe"));
  EXPECT_FALSE(ascii_equal_ignoring_case("É", "é"));
  EXPECT_FALSE(ascii_equal_ignoring_case("ab", "abc"));
}

struct LowerCase {
  std::string in, out;
};

const std::vector<LowerCase> kLowerCases = {
    {"", ""},
    {"ABC.TXT", "abc.txt"},
    {"ÀÉÎ", "àéî"},
    // Final sigma: the last letter of a word folds to ς, the others to σ.
    {"ΣΑΣ", "σας"},
    {"ΟΔΟΣ ΣΑΣ", "οδος σας"},
    // The root locale's mapping: dotted capital I keeps its dot as a combining mark, I folds to i.
    {"İ", "i\xCC\x87"},
    {"I", "i"},
    {"İstanbul IRMAK", "i\xCC\x87stanbul irmak"},
    {"Ǆ", "ǆ"},
    {"\\HOME\\USER\\DESKTOP\\Ä.TXT", "\\home\\user\\desktop\\ä.txt"},
};

TEST(Text, LowerFullTable) {
  for (const auto& c : kLowerCases)
    EXPECT_EQ(lower_full(c.in), c.out) << c.in;
}

TEST(Text, LowerFullIgnoresATurkishLocale) {
  const std::string before_c = std::setlocale(LC_ALL, nullptr);
  const icu::Locale before_icu = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  // The C locale may be missing on this system; ICU's default is the one a careless fold would follow.
  (void)std::setlocale(LC_ALL, "tr_TR.UTF-8");
  for (const auto& c : kLowerCases)
    EXPECT_EQ(lower_full(c.in), c.out) << c.in;
  std::setlocale(LC_ALL, before_c.c_str());
  icu::Locale::setDefault(before_icu, status);
}

}  // namespace
}  // namespace kelo::core
