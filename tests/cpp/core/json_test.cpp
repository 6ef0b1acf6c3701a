#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/json_writer.hpp"

namespace kelo::core {
namespace {

TEST(JsonWriter, PrettyBytesMatchTheDocumentFormat) {
  Json doc =
      parse_json(
          R"({"zeta":1,"Upper":{"b":[1,"x"],"a":{}},"ctl":"a\u0001b\tc\n","path":"/tmp/x","cn":"画板","e":[]})")
          .value();
  const std::string expected =
      "{\n"
      "  \"Upper\": {\n"
      "    \"a\": {},\n"
      "    \"b\": [\n"
      "      1,\n"
      "      \"x\"\n"
      "    ]\n"
      "  },\n"
      "  \"cn\": \"画板\",\n"
      "  \"ctl\": \"a\\u0001b\\tc\\n\",\n"
      "  \"e\": [],\n"
      "  \"path\": \"/tmp/x\",\n"
      "  \"zeta\": 1\n"
      "}";
  EXPECT_EQ(to_pretty_json(doc), expected);
}

TEST(JsonWriter, KeysInAscendingByteOrder) {
  // "é" (0xC3 0xA9) sorts after every ASCII key; "Z" before "a".
  Json doc = parse_json(R"({"é":1,"a":2,"Z":3,"_":4})").value();
  EXPECT_EQ(to_compact_json(doc), R"({"Z":3,"_":4,"a":2,"é":1})");
}

// A name's bytes that are not UTF-8 travel as lone surrogate escapes and come back as the same bytes.
TEST(JsonWriter, BytesThatAreNotUtf8AreWrittenAsLoneSurrogateEscapes) {
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"x\xff.txt", R"("x\udcff.txt")"},
      {"caf\xe9.txt", R"("caf\udce9.txt")"},
      {"x\xEF\xBF\xBD.txt", "\"x\xEF\xBF\xBD.txt\""},  // a real U+FFFD stays itself
      {"\xC3\xA9\xA9", "\"\xC3\xA9\\udca9\""},         // a whole character, then a stray byte
      {"\xED\xA0\x80", R"("\udced\udca0\udc80")"},     // a surrogate's own bytes are no character
      {"\xC3", R"("\udcc3")"},                         // a character cut short
      {std::string("a\0\xff\"", 4), R"("a\u0000\udcff\"")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_compact_json(Json(c.bytes)), c.text) << c.text;
    const auto back = parse_json(c.text);
    ASSERT_TRUE(back) << c.text << ": " << back.error();
    EXPECT_EQ(back->get<std::string>(), c.bytes) << c.text;
  }
}

// The writer for values that hold such bytes lays the rest out as the document format does, keys included.
TEST(JsonWriter, ValuesWithBytesKeepTheDocumentLayout) {
  const Json doc =
      parse_json(
          R"({"b":[1,-2,0.5,1e100,true,null,"x",{},[]],"a":{"k\udcfe":"@"},"c":"画板\n","d":{"e":[{}]}})")
          .value();
  const Json plain =
      parse_json(R"({"b":[1,-2,0.5,1e100,true,null,"x",{},[]],"a":{"k~":"@"},"c":"画板\n","d":{"e":[{}]}})")
          .value();
  const auto with_bytes = [](std::string text) {
    text.replace(text.find("\"k~\""), 4, R"("k\udcfe")");
    return text;
  };
  EXPECT_EQ(to_pretty_json(doc), with_bytes(to_pretty_json(plain)));
  EXPECT_EQ(to_compact_json(doc), with_bytes(to_compact_json(plain)));
  const OrderedJson ordered = parse_json_ordered(R"({"z":"\udcff","a":[1.5]})").value();
  EXPECT_EQ(to_compact_json(ordered), R"({"z":"\udcff","a":[1.5]})");
  std::string out = "[";
  append_compact_json(out, ordered);
  EXPECT_EQ(out, R"([{"z":"\udcff","a":[1.5]})");
}

TEST(JsonReader, LoneSurrogateEscapes) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {R"("x\udcff.txt")", "x\xff.txt"},
      {R"("\uDCE9")", "\xe9"},
      {R"("\udc7f")", "\xEF\xBF\xBD"},  // below the byte range: half a pair, nothing else
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("x\uDC00y")", "x\xEF\xBF\xBDy"},
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\\udcff")", "\\udcff"},  // an escaped backslash, then plain text
      // Bytes that would read together as "é" are not what the writer writes for any name.
      {R"("\udcc3\udca9")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\u00e9\udca9")", "\xC3\xA9\xA9"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
      {R"("\udcff\u0000\u00ff")", std::string("\xff\0\xC3\xBF", 4)},  // NUL and U+00FF beside a byte
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->get<std::string>(), c.bytes) << c.text;
  }
  const Json keyed = parse_json(R"({"k\udcfe":"v\udcfd","\ud800":1,"n":["\udcff"]})").value();
  EXPECT_EQ(keyed, Json({{"k\xfe", "v\xfd"}, {"\xEF\xBF\xBD", 1}, {"n", {"\xff"}}}));
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControls) {
  Json s = std::string("\"\\\b\f\r\x1f\x7f/é");
  EXPECT_EQ(to_compact_json(s), "\"\\\"\\\\\\b\\f\\r\\u001f\x7f/é\"");
}

TEST(JsonReader, Strictness) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {" {\"a\":1} \n", true}, {"\xEF\xBB\xBF{}", false},  // a byte-order mark
      {"{} x", false},                                     // text after the value
      {"{}{}", false},         {"", false},
      {"{\"a\":1,}", false},   {"// c\n{}", false},
      {"[1, 2]", true},        {"\"\xff\"", false},  // not UTF-8
      {"\"[[[[\"", true},                            // brackets inside a string do not nest
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_json(c.text).has_value(), c.ok) << c.text;
}

TEST(JsonReader, DepthLimit) {
  const auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(parse_json(nested(512)).has_value());
  auto deep = parse_json(nested(513));
  ASSERT_FALSE(deep.has_value());
  EXPECT_NE(deep.error().find("512"), std::string::npos);
  // Far deeper than any stack would take, refused before parsing.
  EXPECT_FALSE(parse_json(nested(1'000'000)).has_value());
}

TEST(JsonReader, NumbersKeepTheirKind) {
  EXPECT_TRUE(parse_json("10").value().is_number_unsigned());
  EXPECT_TRUE(parse_json("-10").value().is_number_integer());
  EXPECT_TRUE(parse_json("10.0").value().is_number_float());
  EXPECT_TRUE(parse_json("1e3").value().is_number_float());
}

}  // namespace
}  // namespace kelo::core
