#pragma once
// The updater's HTTP client (libcurl): HTTPS only, certificates checked against the system's store, redirects
// only to HTTPS, sizes capped, and every request bounded in time as a whole: a server that trickles its
// answer must not keep a caller waiting for ever. Plain HTTP to 127.0.0.1 is possible only when a test feed
// is configured.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelo::fw {

struct FetchPolicy {
  bool allow_loopback_http = false;
};

// Whether url may be fetched under policy; answers the reason when not.
std::expected<void, std::string> check_fetch_url(std::string_view url, const FetchPolicy& policy);

struct FetchedText {
  long status = 0;
  std::string body;
};

// A GET of at most limit bytes, over within deadline (connection, redirects and body together); an answer
// with status 400 or above is a failure.
std::expected<FetchedText, std::string> fetch_text(const std::string& url, std::size_t limit,
                                                   std::chrono::milliseconds deadline,
                                                   const FetchPolicy& policy);

struct DownloadHooks {
  // Once the headers are in: the announced size, when there is one.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
};

// Streams the body of url into fd (at most limit bytes, over within deadline); a body cut short is a failure.
std::expected<void, std::string> download_to_fd(const std::string& url, int fd, std::uint64_t limit,
                                                std::chrono::milliseconds deadline, const FetchPolicy& policy,
                                                const DownloadHooks& hooks);

}  // namespace kelo::fw
