#include "host/startup.hpp"

#include <cstdio>

#include "framework/runtime.hpp"

namespace kelo::host {

int run(std::vector<std::string> args) {
  fw::set_ui_thread();
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--version") {
      std::printf("Kelo %s\n", KELO_VERSION);
      return 0;
    }
  }
  std::fprintf(stderr, "kelo: no page transport in this build\n");
  return 101;
}

}  // namespace kelo::host
