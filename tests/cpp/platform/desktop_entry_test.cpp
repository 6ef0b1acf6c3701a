/*
 * Checks the text written into desktop entries, the record of a request for a new tile, and the
 * lock that lets one instance run. Most tests compare exact strings, since other programs parse
 * them.
 */
#include <gtest/gtest.h>

#include "desktop/new_tile_request.hpp"
#include "host/desktop_verb.hpp"
#include "platform/desktop_entry.hpp"
#include "platform/single_instance.hpp"

namespace kelo {
namespace {

TEST(DesktopEntry, ExecArgumentsQuoteAndEscape) {
  struct Case {
    std::string arg;
    std::string exec;
  };
  // Quoting and string escaping are two steps: the one backslash in /a\b becomes two inside
  // quotes, then four in the file. A percent sign is doubled but needs no quotes.
  const Case cases[] = {
      {"/usr/bin/kelo", "/usr/bin/kelo"},
      {"--desktop", "--desktop"},
      {"/opt/My Apps/kelo", "\"/opt/My Apps/kelo\""},
      {"/a\"b",
       "\"/a\\\\\"b\""},  // quote escaped inside quotes, then the backslash escaped as a string value
      {"/a$b", "\"/a\\\\$b\""},
      {"/a\\b", "\"/a\\\\\\\\b\""},
      {"/100%", "/100%%"},
      {"", "\"\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::exec_argument(c.arg), c.exec) << c.arg;
  // The second argument forces quotes around a path that needs none.
  EXPECT_EQ(platform::exec_argument("/usr/bin/kelo", true), "\"/usr/bin/kelo\"");
}

TEST(DesktopVerb, EntryNamesTheVerbAndTheSwitch) {
  const std::string entry = host::desktop_verb_entry("/opt/kelo dir/kelo");
  EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\nName=新建 Kelo 格子\n"), std::string::npos);
  EXPECT_NE(entry.find("\nExec=\"/opt/kelo dir/kelo\" --new-tile-at\n"), std::string::npos);
  EXPECT_NE(entry.find("\nIcon=/opt/kelo dir/kelo\n"), std::string::npos);
}

TEST(NewTileRequest, CompactRecordInKeyOrder) {
  EXPECT_EQ(desktop::pending_tile_json({-5, 1200, 1700000000123}), R"({"x":-5,"y":1200,"ts":1700000000123})");
}

TEST(SingleInstance, OnlyOneHolderAtATime) {
  auto first = platform::SingleInstance::acquire();
  ASSERT_TRUE(first);
  auto second = platform::SingleInstance::acquire();
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().running);
  // Dropping the first holder frees the lock, so the next acquire succeeds.
  first->reset();
  EXPECT_TRUE(platform::SingleInstance::acquire());
}

}  // namespace
}  // namespace kelo
