/*
 * Builds the settings on the first call and returns the same const object from then on.
 * Initialisation of a function-local static is thread-safe, so callers need no lock and may hold
 * on to the reference.
 */
#include "framework/app_config.hpp"

namespace kelo::fw {

const AppConfig& app_config() {
  static const AppConfig config{
      .product_name = "Kelo",
      .version = KELO_VERSION,
      .identifier = "com.kelo.app",
      .updater =
          {
              .endpoints = {"https://releases.kelo.app/kelo/updater/latest.json"},
              .pubkey = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQkI2RjkzOTJGNDIyRUI1QgpSV1JiNnlM"
                        "MGtwTnZ1"
                        "K2lDOWtNRmZXR1RCTnhTUWUvVkZ3QzFrazhjZmRqUzR4SWhBNFdXWGZYZAo=",
              .windows_install_mode = "passive",
          },
  };
  return config;
}

}  // namespace kelo::fw
