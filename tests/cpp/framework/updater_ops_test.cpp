/*
 * Checks where the updater may fetch from and what its operations answer when the feed cannot be
 * reached. URLs are judged against a fetch policy, and the feed's address, key and policy come
 * from the environment only while the test hooks are on. The operation tests go through the same
 * dispatch as a page's call and wait for the reply by its id. The environment belongs to the whole
 * process, so each test that redirects the feed removes its variables at the end.
 */
#include "framework/updater.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "framework/framework_ops.hpp"
#include "framework/http_fetch.hpp"
#include "support/test_bridge.hpp"

namespace kelo::fw {
namespace {

TEST(UpdaterFetchTest, OnlyHttpsAndInTestFeedsPlainHttpOnLoopbackMayBeFetched) {
  const FetchPolicy strict;
  const FetchPolicy test_feed{.allow_loopback_http = true};
  struct Case {
    const char* url;
    bool strict_ok;
    bool test_ok;
  };
  for (const auto& c :
       {Case{"https://releases.kelo.app/kelo/updater/latest.json", true, true},
        Case{"HTTPS://example.test/x", true, true},
        Case{"http://example.test/kelo/updater/latest.json", false, false},
        Case{"http://127.0.0.1:8080/kelo/updater/latest.json", false, true},
        Case{"http://localhost:8080/x", false, false}, Case{"http://127.0.0.2/x", false, false},
        Case{"file:///usr/bin/kelo", false, false}, Case{"ftp://example.test/x", false, false},
        Case{"not a url", false, false}, Case{"", false, false}}) {
    EXPECT_EQ(check_fetch_url(c.url, strict).has_value(), c.strict_ok) << c.url;
    EXPECT_EQ(check_fetch_url(c.url, test_feed).has_value(), c.test_ok) << c.url;
  }
}

TEST(UpdaterFetchTest, TheTestFeedIsHonouredOnlyWithTestHooks) {
  setenv("KELO_TEST_UPDATER_ENDPOINT", "http://127.0.0.1:9/kelo/updater/latest.json", 1);
  setenv("KELO_TEST_UPDATER_PUBKEY", "dGVzdA==", 1);
  // With the hooks at 0 both overrides are set but must have no effect: the built-in feed, key and
  // strict policy come back.
  setenv("KELO_TEST_HOOKS", "0", 1);
  auto source = updater_source();
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->endpoint.starts_with("https://"));
  EXPECT_TRUE(source->endpoint.ends_with("/kelo/updater/latest.json"));
  EXPECT_EQ(source->pubkey.size(), 152u);
  EXPECT_FALSE(source->policy.allow_loopback_http);
  setenv("KELO_TEST_HOOKS", "1", 1);
  // The same process now gets the other source, so the environment has to be read at each call; a
  // value kept from the first call would fail here.
  source = updater_source();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->endpoint, "http://127.0.0.1:9/kelo/updater/latest.json");
  EXPECT_EQ(source->pubkey, "dGVzdA==");
  EXPECT_TRUE(source->policy.allow_loopback_http);
  unsetenv("KELO_TEST_UPDATER_ENDPOINT");
  unsetenv("KELO_TEST_UPDATER_PUBKEY");
}

test::Answer run_op(test::TestBridge& bridge, const std::string& op, core::Json args = core::Json::object()) {
  // The counter is static so that no two calls share an id, even across tests, and an answer
  // cannot be taken for that of an earlier call.
  static std::uint64_t next = 2000;
  const std::uint64_t id = next++;
  run_framework_op(bridge.app(), "main", op, args, Reply(&bridge.app(), "main", id, op));
  return bridge.await_answer(id, "main");
}

TEST(UpdaterOpsTest, AnUnreachableFeedFailsTheCheckAndNothingIsOfferedToInstall) {
  setenv("KELO_TEST_UPDATER_ENDPOINT", "http://127.0.0.1:9/kelo/updater/latest.json", 1);
  test::TestBridge bridge;
  install_updater(bridge.app());
  const auto check = run_op(bridge, "updater.check");
  EXPECT_FALSE(check.ok);
  EXPECT_NE(check.error().find("127.0.0.1:9"), std::string::npos) << check.error();
  // The failed check left no offer, so naming a version is refused before any download; leaving
  // the version out does not get round that.
  const auto install = run_op(bridge, "updater.download_and_install", {{"version", "1.0.4"}});
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.error(), "version 1.0.4 is not the update on offer");
  EXPECT_FALSE(run_op(bridge, "updater.download_and_install").ok);
  unsetenv("KELO_TEST_UPDATER_ENDPOINT");
}

}  // namespace
}  // namespace kelo::fw
