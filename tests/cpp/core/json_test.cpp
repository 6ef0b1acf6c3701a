#include <gtest/gtest.h>

#include "core/json.hpp"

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

TEST(JsonWriter, InvalidUtf8IsReplacedNotThrown) {
  Json doc = Json::object();
  doc["name"] = std::string(
      "bad\xff\xfe"
      "end");
  std::string out;
  ASSERT_NO_THROW(out = to_compact_json(doc));
  EXPECT_EQ(out,
            "{\"name\":\"bad\xEF\xBF\xBD\xEF\xBF\xBD"
            "end\"}");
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
