/*
 * Hands the App a new DesktopState of its own to manage.
 */
#include "desktop/subsystem.hpp"

#include <memory>

#include "desktop/desktop_state.hpp"
#include "framework/app.hpp"

namespace kelo::desktop {

void startup(fw::App& app) {
  app.manage(std::make_shared<DesktopState>());
}

}  // namespace kelo::desktop
