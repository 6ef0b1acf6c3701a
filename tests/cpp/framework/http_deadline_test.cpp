/*
 * Runs real HTTP fetches against a loopback server of chosen pace, to show that a deadline covers
 * the whole exchange and is not renewed by each byte that arrives. PacedServer serves one
 * connection at a time on its own thread until its destructor stops it. The tests go from the two
 * fetch functions, through the deadlines the updater reads from the environment, to a complete
 * updater.check request answered over a TestBridge. The environment belongs to the whole process,
 * so the order of setting a variable, reading it and unsetting it matters.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "framework/framework_ops.hpp"
#include "framework/http_fetch.hpp"
#include "framework/updater.hpp"
#include "support/test_bridge.hpp"

namespace kelo::fw {
namespace {

using namespace std::chrono_literals;

// A loopback HTTP server that answers every request the same way, at a pace of its own choosing.
class PacedServer {
 public:
  enum class Pace {
    whole,          // the full answer at once
    silent,         // takes the connection and never answers
    trickled_head,  // the status line and headers two bytes at a time
    trickled_body,  // the headers at once, then the body two bytes at a time
  };

  explicit PacedServer(Pace pace) : pace_(pace) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 4);
    // The port was left at 0, so the kernel picked a free one; it is read back here for url().
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket already listens and port_ is known. A client may connect as
    // soon as the constructor returns, and the backlog keeps it until the thread accepts.
    thread_ = std::thread([this] { serve(); });
  }
  ~PacedServer() {
    // The thread polls listen_fd_, so the descriptor is closed only after the join. Without the
    // flag serve() would loop on and the join would never return.
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
  }

  std::string url(const std::string& path = "/kelo/updater/latest.json") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Two bytes per 100 ms make this body last 2000 steps, about 200 s, far beyond the deadlines
  // used here.
  static constexpr std::size_t kBodySize = 4000;

 private:
  // True when the descriptor is ready, and also when the peer hung up, which poll reports unasked;
  // false on a timeout.
  bool wait(int fd, short events, int ms) const {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
  }
  // False once the client has gone or the server stops.
  bool send_all(int fd, const std::string& bytes, std::size_t step) {
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      if (stop_) return false;
      // MSG_NOSIGNAL turns a write to a departed client into an error return. Otherwise SIGPIPE
      // would end the test process, and clients that give up at their deadline are the normal case
      // here.
      if (::send(fd, bytes.data() + at, std::min(step, bytes.size() - at), MSG_NOSIGNAL) < 0) return false;
      // Only an answer sent in pieces is slowed; with step equal to the full size there is no
      // pause.
      if (step < bytes.size()) std::this_thread::sleep_for(100ms);
    }
    return true;
  }
  void serve() {
    while (!stop_) {
      // The short timeout lets an idle server notice stop_ within about 50 ms.
      if (!wait(listen_fd_, POLLIN, 50)) continue;
      const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      char request[4096];
      // The request is read and ignored, but reading it matters: unread bytes would make close()
      // reset the connection, and would end the silent case at once, since that waits for the
      // socket to become readable.
      if (wait(client, POLLIN, 2000)) [[maybe_unused]]
        auto n = ::recv(client, request, sizeof request, 0);
      const std::string body(kBodySize, 'x');
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
      switch (pace_) {
        case Pace::whole:
          send_all(client, head + body, head.size() + body.size());
          break;
        case Pace::silent:
          // With the request already consumed, readable now means that the client has closed its
          // end.
          while (!stop_ && !wait(client, POLLIN, 50)) {
          }
          break;
        case Pace::trickled_head:
          // The head is 92 bytes, so at this pace it alone takes about 4.6 s.
          send_all(client, head + body, 2);
          break;
        case Pace::trickled_body:
          if (send_all(client, head, head.size())) send_all(client, body, 2);
          break;
      }
      ::close(client);
    }
  }

  Pace pace_;
  int listen_fd_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it on the test's thread while serve() and send_all() read
  // it on the server's.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

const FetchPolicy kTestFeed{.allow_loopback_http = true};
constexpr auto kDeadline = 600ms;

struct Paced {
  PacedServer::Pace pace;
  const char* name;
};
constexpr Paced kSlowFeeds[] = {{PacedServer::Pace::silent, "silent"},
                                {PacedServer::Pace::trickled_head, "trickled head"},
                                {PacedServer::Pace::trickled_body, "trickled body"}};

TEST(HttpDeadlineTest, ATricklingOrSilentServerFailsTheTextFetchAtItsDeadline) {
  for (const auto& feed : kSlowFeeds) {
    PacedServer server(feed.pace);
    const auto began = std::chrono::steady_clock::now();
    auto fetched = fetch_text(server.url(), 1 << 20, kDeadline, kTestFeed);
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_FALSE(fetched) << feed.name;
    EXPECT_EQ(fetched.error(), "request to " + server.url() + " failed: no complete answer within 600 ms")
        << feed.name;
    // The lower bound shows that the deadline ended the fetch and not an earlier failure such as a
    // refused connection; 50 ms are left for timer slack.
    EXPECT_GE(took, kDeadline - 50ms) << feed.name;
    // Below the 4.6 s a trickled head needs, so waiting for the headers to finish would already
    // break this bound.
    EXPECT_LT(took, 3s) << feed.name;
  }
}

TEST(HttpDeadlineTest, ATricklingOrSilentServerFailsTheDownloadAtItsDeadline) {
  for (const auto& feed : kSlowFeeds) {
    PacedServer server(feed.pace);
    // tmpfile() gives a file that disappears on fclose(), which comes before the assertions on the
    // result so that a failing one cannot leave it open.
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::size_t received = 0;
    DownloadHooks hooks{.started = [](std::optional<std::uint64_t>) {},
                        .chunk = [&](std::size_t n) { received += n; }};
    const auto began = std::chrono::steady_clock::now();
    auto done = download_to_fd(server.url("/pkg"), ::fileno(file), 1 << 20, kDeadline, kTestFeed, hooks);
    const auto took = std::chrono::steady_clock::now() - began;
    std::fclose(file);
    ASSERT_FALSE(done) << feed.name;
    EXPECT_EQ(done.error(), "request to " + server.url("/pkg") + " failed: no complete answer within 600 ms")
        << feed.name;
    EXPECT_LT(took, 3s) << feed.name;
    // Some body bytes may have been reported before the deadline, but not the full 4000.
    EXPECT_LT(received, PacedServer::kBodySize) << feed.name;
  }
}

TEST(HttpDeadlineTest, AnAnswerThatArrivesInTimeIsUntouchedByTheDeadline) {
  PacedServer server(PacedServer::Pace::whole);
  auto fetched = fetch_text(server.url(), 1 << 20, kDeadline, kTestFeed);
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->status, 200);
  EXPECT_EQ(fetched->body, std::string(PacedServer::kBodySize, 'x'));
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::size_t received = 0;
  DownloadHooks hooks{.started = [](std::optional<std::uint64_t>) {},
                      .chunk = [&](std::size_t n) { received += n; }};
  auto done = download_to_fd(server.url("/pkg"), ::fileno(file), 1 << 20, kDeadline, kTestFeed, hooks);
  std::fclose(file);
  EXPECT_TRUE(done) << done.error();
  // The chunk hook's counts add up to the exact body size, so headers are not counted and nothing
  // is reported twice.
  EXPECT_EQ(received, PacedServer::kBodySize);
}

TEST(HttpDeadlineTest, TheDeadlinesAreShortenedOnlyThroughTestHooks) {
  setenv("KELO_TEST_UPDATER_MANIFEST_DEADLINE_MS", "700", 1);
  setenv("KELO_TEST_UPDATER_DOWNLOAD_DEADLINE_MS", "900", 1);
  // With the hooks off, the two overrides set above must have no effect and the defaults of 30 s
  // and 30 min stay.
  setenv("KELO_TEST_HOOKS", "0", 1);
  auto source = updater_source();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->manifest_deadline, 30s);
  EXPECT_EQ(source->download_deadline, 30min);
  setenv("KELO_TEST_HOOKS", "1", 1);
  source = updater_source();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->manifest_deadline, 700ms);
  EXPECT_EQ(source->download_deadline, 900ms);
  // Zero, a negative number, trailing letters and a leading space each fall back to the default
  // instead of being partly parsed: "12x" does not become 12 ms.
  for (const char* bad : {"0", "-5", "12x", " 7"}) {
    setenv("KELO_TEST_UPDATER_MANIFEST_DEADLINE_MS", bad, 1);
    source = updater_source();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->manifest_deadline, 30s) << bad;
  }
  unsetenv("KELO_TEST_UPDATER_MANIFEST_DEADLINE_MS");
  unsetenv("KELO_TEST_UPDATER_DOWNLOAD_DEADLINE_MS");
}

TEST(HttpDeadlineTest, TheUpdateCheckOfATricklingFeedFailsAtTheManifestDeadline) {
  PacedServer server(PacedServer::Pace::trickled_body);
  // Both overrides are in place before the updater is installed and the check starts.
  setenv("KELO_TEST_UPDATER_ENDPOINT", server.url().c_str(), 1);
  setenv("KELO_TEST_UPDATER_MANIFEST_DEADLINE_MS", "800", 1);
  test::TestBridge bridge;
  install_updater(bridge.app());
  const std::uint64_t id = 3000;
  const auto began = std::chrono::steady_clock::now();
  run_framework_op(bridge.app(), "main", "updater.check", core::Json::object(),
                   Reply(&bridge.app(), "main", id, "updater.check"));
  std::optional<test::Answer> answer;
  // The answer arrives while the bridge is pumped; the condition stores it on each try and ends
  // the loop once there is one.
  bridge.pump_until([&] { return (answer = bridge.answer_for(id, "main")).has_value(); });
  const auto took = std::chrono::steady_clock::now() - began;
  // Unset before the assertions, since a failing ASSERT_TRUE returns at once and would leave the
  // overrides to later tests.
  unsetenv("KELO_TEST_UPDATER_ENDPOINT");
  unsetenv("KELO_TEST_UPDATER_MANIFEST_DEADLINE_MS");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  // The 800 ms in the text show that the manifest deadline from the environment was applied and
  // not the 30 s default.
  EXPECT_EQ(answer->error(), "request to " + server.url() + " failed: no complete answer within 800 ms");
  EXPECT_LT(took, 3s);
}

}  // namespace
}  // namespace kelo::fw
