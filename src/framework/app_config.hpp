#pragma once
// The program's fixed configuration: its name, version and identifier, and the updater's settings. Every
// setting lives here and nowhere else, so that an endpoint or a key is never spelled inside a code path.
#include <string>
#include <string_view>
#include <vector>

namespace kelo::fw {

struct UpdaterSettings {
  // The update manifest's URL: exactly one HTTPS endpoint.
  std::vector<std::string> endpoints;
  // Base64 of a minisign public key file (a comment line and the key line).
  std::string pubkey;
  // How a Windows installer would run; kept with the settings, unused on Linux where the package is the
  // program itself.
  std::string windows_install_mode;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  UpdaterSettings updater;
};

const AppConfig& app_config();

}  // namespace kelo::fw
