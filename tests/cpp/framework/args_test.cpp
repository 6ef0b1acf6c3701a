/*
 * Checks how Args turns the JSON arguments of an Invocation into typed values, and the exact error
 * texts when it cannot. Each test builds an Invocation, takes values by key with req or opt, and
 * then reads the state of the Args object. That state is shared by all takes on one object: the
 * first failure is kept, so the order of the takes decides which error is reported.
 */
#include <gtest/gtest.h>

#include "framework/args.hpp"

namespace kelo::fw {
namespace {

using core::Json;

Invocation make(const std::string& command, const std::string& args_text) {
  Invocation inv;
  inv.command = command;
  inv.args = Json::parse(args_text);
  return inv;
}

// Binds one argument of type T under "v" and answers the error text, or "" on success.
template <typename T>
std::string bind_required(const std::string& args_text) {
  // The bound value is dropped, so callers learn only whether the take was accepted and with which
  // text, not what it produced.
  auto inv = make("cmd", args_text);
  Args args(inv);
  args.req<T>("v");
  return args ? "" : args.error();
}

TEST(Args, IntegerRules) {
  struct Case {
    const char* args;
    bool i32, u32, u64, i64;
  };
  // The rows sit on both sides of each type's limits: 2147483647 fits all four types, while
  // 2147483648 is one too many for i32 alone. 10.0 and 1e3 are whole numbers but written as
  // floating point, so every integer type refuses them; strings, booleans and null are not
  // converted either.
  const Case cases[] = {
      {R"({"v":0})", true, true, true, true},
      {R"({"v":-5})", true, false, false, true},
      {R"({"v":2147483647})", true, true, true, true},
      {R"({"v":2147483648})", false, true, true, true},
      {R"({"v":-2147483648})", true, false, false, true},
      {R"({"v":-2147483649})", false, false, false, true},
      {R"({"v":4294967295})", false, true, true, true},
      {R"({"v":4294967296})", false, false, true, true},
      {R"({"v":18446744073709551615})", false, false, true, false},
      {R"({"v":-9223372036854775808})", false, false, false, true},
      {R"({"v":10.5})", false, false, false, false},
      {R"({"v":10.0})", false, false, false, false},
      {R"({"v":1e3})", false, false, false, false},
      {R"({"v":"5"})", false, false, false, false},
      {R"({"v":true})", false, false, false, false},
      {R"({"v":null})", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bind_required<std::int32_t>(c.args).empty(), c.i32) << "i32 " << c.args;
    EXPECT_EQ(bind_required<std::uint32_t>(c.args).empty(), c.u32) << "u32 " << c.args;
    EXPECT_EQ(bind_required<std::uint64_t>(c.args).empty(), c.u64) << "u64 " << c.args;
    EXPECT_EQ(bind_required<std::int64_t>(c.args).empty(), c.i64) << "i64 " << c.args;
  }
}

TEST(Args, ExactTexts) {
  EXPECT_EQ(bind_required<bool>("{}"),
            "invalid args `v` for command `cmd`: command cmd missing required key v");
  // Arguments that are not an object, and a key differing only in case, both count as a missing
  // key rather than a wrong type.
  EXPECT_EQ(bind_required<bool>("[1]"),
            "invalid args `v` for command `cmd`: command cmd missing required key v");
  EXPECT_EQ(bind_required<bool>(R"({"V":true})"),
            "invalid args `v` for command `cmd`: command cmd missing required key v");
  EXPECT_EQ(bind_required<bool>(R"({"v":"yes"})"),
            "invalid args `v` for command `cmd`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(bind_required<std::string>(R"({"v":null})"),
            "invalid args `v` for command `cmd`: invalid type: null, expected a string");
  // An integer outside the range is an "invalid value", unlike the "invalid type" given for
  // another kind of JSON value.
  EXPECT_EQ(bind_required<std::uint64_t>(R"({"v":-1})"),
            "invalid args `v` for command `cmd`: invalid value: integer `-1`, expected u64");
  // The error describes the element that failed, the 2, and the string expected there, not the
  // array around it.
  EXPECT_EQ(bind_required<std::vector<std::string>>(R"({"v":["a",2]})"),
            "invalid args `v` for command `cmd`: invalid type: integer `2`, expected a string");

  // With a bytes payload there are no keys to look up, so the message names the payload instead of
  // reporting a missing key.
  Invocation bytes;
  bytes.command = "open_path";
  bytes.bytes_payload = true;
  Args args(bytes);
  args.req<std::string>("path");
  EXPECT_EQ(
      args.error(),
      "invalid args `path` for command `open_path`: command open_path expected a value for key path but the "
      "IPC call used a bytes payload");
}

TEST(Args, JsonArgumentKeepsNullAndAnything) {
  // For Json itself null is a value like any other, whereas a string refuses it above; only an
  // absent key fails.
  EXPECT_EQ(bind_required<Json>(R"({"v":null})"), "");
  EXPECT_EQ(bind_required<Json>(R"({"v":[1,{"a":2}]})"), "");
  EXPECT_NE(bind_required<Json>("{}"), "");
}

TEST(Args, OptionalArguments) {
  struct Case {
    const char* args;
    bool ok;
    std::optional<std::uint64_t> value;
  };
  // Absent, null and non-object arguments all give an empty optional without an error. A value
  // that is present but wrong, such as -1, gives an empty optional too, so only the state of Args
  // tells the two apart.
  const Case cases[] = {
      {"{}", true, std::nullopt},
      {R"({"limit":null})", true, std::nullopt},
      {"[]", true, std::nullopt},
      {"5", true, std::nullopt},
      {R"({"limit":5000})", true, 5000},
      {R"({"limit":-1})", false, std::nullopt},
      {R"({"limit":10.5})", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto inv = make("search_files", c.args);
    Args args(inv);
    auto limit = args.opt<std::uint64_t>("limit");
    EXPECT_EQ(static_cast<bool>(args), c.ok) << c.args;
    EXPECT_EQ(limit, c.value) << c.args;
  }
}

TEST(Args, FirstFailureWinsAndLaterTakesAreSkipped) {
  auto inv = make("rename_path", "{}");
  Args args(inv);
  args.req<std::string>("oldPath");
  args.req<std::string>("newPath");
  EXPECT_EQ(
      args.error(),
      "invalid args `oldPath` for command `rename_path`: command rename_path missing required key oldPath");

  // Two takes succeed before "limit" fails. "skipHidden" holds a wrong type as well, yet its name
  // must not appear, because a later take may not replace or extend the first error.
  auto inv2 = make("search_files", R"({"root":"/","query":"a","limit":"x","skipHidden":5})");
  Args args2(inv2);
  args2.req<std::string>("root");
  args2.req<std::string>("query");
  args2.opt<std::uint64_t>("limit");
  args2.opt<bool>("skipHidden");
  EXPECT_NE(args2.error().find("`limit`"), std::string::npos);
  EXPECT_EQ(args2.error().find("skipHidden"), std::string::npos);
}

TEST(Args, UnknownMembersIgnored) {
  auto inv = make("list_dir", R"({"path":"/x","showHidden":false,"extra":[1,2]})");
  Args args(inv);
  EXPECT_EQ(args.req<std::string>("path"), "/x");
  // The expected value is false, so the check of args after it is what shows that the take
  // succeeded.
  EXPECT_FALSE(args.req<bool>("showHidden"));
  EXPECT_TRUE(args);
}

}  // namespace
}  // namespace kelo::fw
