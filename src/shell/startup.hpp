#pragma once
#include "framework/app.hpp"

namespace kelo::shell {

// Creates the image cache's folder (a failure is ignored: the commands then fail when they write) and
// registers ThumbnailState. Start-up calls it before the application is built.
void startup(fw::App& app);

}  // namespace kelo::shell
