#pragma once
#include <string>
#include <vector>

namespace kelo::host {

// The whole life of the process: start-up, the run loop, exit. Answers the exit code.
int run(std::vector<std::string> args);

}  // namespace kelo::host
