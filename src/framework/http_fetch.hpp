#pragma once
// The updater's HTTP client (libcurl): HTTPS only, certificates checked against the system's store, redirects
// only to HTTPS, sizes capped. Plain HTTP to 127.0.0.1 is possible only when a test feed is configured.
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

// A GET of at most limit bytes; an answer with status 400 or above is a failure.
std::expected<FetchedText, std::string> fetch_text(const std::string& url, std::size_t limit,
                                                   const FetchPolicy& policy);

struct DownloadHooks {
  // Once the headers are in: the announced size, when there is one.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
};

// Streams the body of url into fd (at most limit bytes); a body cut short is a failure.
std::expected<void, std::string> download_to_fd(const std::string& url, int fd, std::uint64_t limit,
                                                const FetchPolicy& policy, const DownloadHooks& hooks);

}  // namespace kelo::fw
