// The settings document's copy in memory: read once the file has settled, never stale after a change, even
// one that lands within the timestamp tick of the read before it.
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/file_identity.hpp"
#include "core/unique_fd.hpp"
#include "framework/settings_document.hpp"
#include "platform/paths.hpp"
#include "support/file_text.hpp"

namespace kelo::fw {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::write_file;

// Counts the opens of one file, to tell a read from memory (a stat only) from a read of the file.
class OpenCounter {
 public:
  explicit OpenCounter(const fs::path& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Closes are watched too: the kernel folds an event into an identical one still unread before it.
    if (fd_) ::inotify_add_watch(fd_.get(), path.c_str(), IN_OPEN | IN_CLOSE);
  }
  bool watching() const { return static_cast<bool>(fd_); }

  int opens() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n <= 0) return opens_;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++opens_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  core::UniqueFd fd_;
  int opens_ = 0;
};

class SettingsMemoryCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(platform::data_dir());
    path = settings_path();
  }
  fs::path path;
};

TEST_F(SettingsMemoryCopy, ASettledFileIsReadFromMemoryUntilItChanges) {
  write_file(path, R"({"a":1})");
  {
    // A change within the settle time may hide a second one in the same timestamp tick: every read goes to
    // the file.
    OpenCounter early(path);
    ASSERT_TRUE(early.watching());
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(load_settings(path), Json::parse(R"({"a":1})"));
    EXPECT_EQ(early.opens(), 2);
  }
  std::this_thread::sleep_for(core::kIdentitySettleTime + std::chrono::milliseconds(200));
  EXPECT_EQ(load_settings(path), Json::parse(R"({"a":1})"));

  OpenCounter counter(path);
  ASSERT_TRUE(counter.watching());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(load_settings(path), Json::parse(R"({"a":1})"));
    EXPECT_TRUE(desktop_takeover_enabled());
  }
  EXPECT_EQ(counter.opens(), 0) << "reads after the first load come from memory";

  // Rewritten in place with as many bytes: only the change times tell.
  write_file(path, R"({"a":2})");
  const int opens_after_write = counter.opens();
  EXPECT_EQ(load_settings(path), Json::parse(R"({"a":2})"));
  EXPECT_GT(counter.opens(), opens_after_write);
}

TEST_F(SettingsMemoryCopy, TheNextReadAfterAnUpdateGoesToTheFile) {
  ASSERT_TRUE(update_settings({{"k", 1}}, nullptr));
  OpenCounter counter(path);
  ASSERT_TRUE(counter.watching());
  EXPECT_EQ(load_settings(path), Json::parse(R"({"k":1})"));
  EXPECT_EQ(counter.opens(), 1) << "the stat after the rename may already see another writer's file";
}

// Each change comes right after a read, within the same timestamp tick as a rule: the identity alone may not
// tell, so the copy taken by that read must not be trusted.
TEST_F(SettingsMemoryCopy, AChangeRightAfterAReadIsSeenByTheNextRead) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    const char* expected;
  };
  const Case cases[] = {
      {"rewritten in place, same size", [](const fs::path& p) { write_file(p, R"({"k":2})"); }, R"({"k":2})"},
      {"replaced by a rename, same size",
       [](const fs::path& p) {
         write_file(p.string() + ".new", R"({"k":3})");
         fs::rename(p.string() + ".new", p);
       },
       R"({"k":3})"},
      {"removed and made again, same size",
       [](const fs::path& p) {
         fs::remove(p);
         write_file(p, R"({"k":4})");
       },
       R"({"k":4})"},
      {"removed", [](const fs::path& p) { fs::remove(p); }, "{}"},
      {"turned to text that is no object", [](const fs::path& p) { write_file(p, "[1,2,3]"); }, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, R"({"k":1})");
    ASSERT_EQ(load_settings(path), Json::parse(R"({"k":1})"));
    c.change(path);
    EXPECT_EQ(load_settings(path), Json::parse(c.expected));
  }
}

TEST_F(SettingsMemoryCopy, AWriteThroughTheDocumentThenOneFromOutsideAtOnce) {
  ASSERT_TRUE(update_settings({{"k", 1}}, nullptr));
  EXPECT_EQ(load_settings(path), Json::parse(R"({"k":1})"));
  // The same number of bytes as the document's own pretty text.
  write_file(path, "{\n  \"k\": 7\n}");
  EXPECT_EQ(load_settings(path), Json::parse(R"({"k":7})"));
  auto merged = update_settings({{"j", 0}}, nullptr);
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, Json::parse(R"({"j":0,"k":7})"));
}

// Readers on several threads while updates go on: no reader ever sees an older document after a newer one,
// and the last update is what everybody reads at the end.
TEST_F(SettingsMemoryCopy, ReadersOnSeveralThreadsNeverGoBack) {
  constexpr int kUpdates = 40;
  ASSERT_TRUE(update_settings({{"n", 0}}, nullptr));
  std::atomic<bool> done{false};
  std::vector<std::vector<int>> seen(4);
  std::vector<std::thread> readers;
  for (auto& values : seen) {
    readers.emplace_back([&done, &values, this] {
      while (!done.load()) {
        const Json document = load_settings(path);
        values.push_back(document.value("n", -1));
        (void)desktop_takeover_enabled();
      }
    });
  }
  for (int i = 1; i <= kUpdates; ++i)
    ASSERT_TRUE(update_settings({{"n", i}}, nullptr));
  done.store(true);
  for (auto& reader : readers)
    reader.join();
  for (const auto& values : seen) {
    for (std::size_t i = 1; i < values.size(); ++i)
      ASSERT_LE(values[i - 1], values[i]) << "read " << i;
    for (int v : values)
      EXPECT_GE(v, 0);
  }
  EXPECT_EQ(load_settings(path).value("n", -1), kUpdates);
}

}  // namespace
}  // namespace kelo::fw
