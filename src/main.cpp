#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <X11/Xlib.h>

#include "host/startup.hpp"

int main(int argc, char** argv) {
  // Several threads talk to the X server on connections of their own (monitors, input shapes, titles).
  XInitThreads();
  std::vector<std::string> args(argv, argv + argc);
  const int code = kelo::host::run(std::move(args));
  std::fflush(stdout);
  std::fflush(stderr);
  // Detached threads may still run; ending here keeps them from meeting destroyed globals.
  _exit(code);
}
