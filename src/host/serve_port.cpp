/*
 * Keeps one decimal port number in a small file under the data folder, parses it strictly on
 * reading and rewrites it only when it differs.
 */
#include "host/serve_port.hpp"

#include <charconv>
#include <filesystem>
#include <string>

#include "core/atomic_write.hpp"
#include "core/state_file.hpp"
#include "platform/paths.hpp"

namespace kelo::host {

namespace {

std::filesystem::path port_file() {
  return platform::data_dir() / "serve-port";
}

}  // namespace

std::optional<int> last_serve_port() {
  const auto text = core::read_state_file(port_file(), core::kSmallFileCap);
  if (!text) return std::nullopt;
  int port = 0;
  const char* end = text->data() + text->size();
  const auto [at, ec] = std::from_chars(text->data(), end, port);
  // The whole text must be a number from 1 to 65535: "8080" passes, "8080x" stops before the end
  // and counts as no record.
  if (ec != std::errc() || at != end || port < 1 || port > 65535) return std::nullopt;
  return port;
}

void remember_serve_port(int port) {
  if (last_serve_port() == port) return;
  std::error_code ec;
  std::filesystem::create_directories(platform::data_dir(), ec);
  (void)core::atomic_write(port_file(), std::to_string(port), "tmp");
}

}  // namespace kelo::host
