#pragma once
namespace kelo::fw {
class App;
}

namespace kelo::boards {

// Creates <data>/boards, runs the one-time member-board migration and registers the BoardStore. Start-up
// calls it before the first window exists.
void startup(fw::App& app);

}  // namespace kelo::boards
