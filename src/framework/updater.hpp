#pragma once
// The framework's updater behind the page operations "updater.check" and "updater.download_and_install": it
// reads the manifest from the configured feed, offers a newer version, downloads its package into a private
// folder, verifies the minisign signature against the configured key, puts the package in place of the
// program's executable and ends the process.
#include <chrono>
#include <expected>
#include <string>

#include "core/json.hpp"
#include "framework/http_fetch.hpp"
#include "framework/ipc.hpp"

namespace kelo::fw {

class App;

// The event through which a download reports to the calling page: {"event": "Started", "data":
// {"contentLength": N | null}}, {"event": "Progress", "data": {"chunkLength": N}}, {"event": "Finished"}.
inline constexpr std::string_view kUpdaterDownloadEvent = "updater://download";

struct UpdaterSource {
  std::string endpoint;
  std::string pubkey;
  FetchPolicy policy;
  // How long the manifest and the package may take to arrive in full; past that the check or the install
  // fails, so that a feed that trickles can never keep the page waiting.
  std::chrono::milliseconds manifest_deadline{30'000};
  std::chrono::milliseconds download_deadline{30 * 60'000};
};

// The configured feed and key. With KELO_TEST_HOOKS=1, KELO_TEST_UPDATER_ENDPOINT and
// KELO_TEST_UPDATER_PUBKEY put a test feed in their place, which may then be plain HTTP on 127.0.0.1, and
// KELO_TEST_UPDATER_MANIFEST_DEADLINE_MS and KELO_TEST_UPDATER_DOWNLOAD_DEADLINE_MS shorten the deadlines.
std::expected<UpdaterSource, std::string> updater_source();

// null when no newer version is published, else {version, currentVersion, date, body}.
CommandResult check_for_update(App& app);
// Downloads, verifies and installs the update that the last check offered; args: {version}. On success the
// answer goes out and the process then ends with exit code 0.
CommandResult download_and_install(App& app, const std::string& label, const core::Json& args);

// Makes the two operations available to the pages.
void install_updater(App& app);

}  // namespace kelo::fw
