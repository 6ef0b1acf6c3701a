#pragma once
// The managed states of this subsystem that start-up creates before the application is built.
namespace kelo::fw {
class App;
}

namespace kelo::files {

// DirSizeState first, then TransferQueue (the thumbnail state goes between them in start-up's order).
void startup_states(fw::App& app);

}  // namespace kelo::files
