#pragma once
// A board in a window of its own. A new board window must report ready within the watchdog's delay, or it is
// closed and the main window told why.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/ipc.hpp"
#include "framework/windows.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::boards {

inline constexpr int kBoardWindowWidth = 1180;
inline constexpr int kBoardWindowHeight = 780;
inline constexpr int kBoardWindowMinWidth = 560;
inline constexpr int kBoardWindowMinHeight = 420;
inline constexpr int kBoardWindowCascadeStep = 28;
inline constexpr int kBoardWindowCascadeSteps = 8;
inline constexpr std::chrono::milliseconds kBoardWindowReadyTimeout{8000};

std::string board_window_label(std::string_view id);
std::string board_window_url(std::string_view id);

// Open windows whose label is "board-" and more.
int count_board_windows(fw::App& app);

// Logical position of a new board window: centred on the monitor (never above or left of it), then cascaded
// by the number already open.
struct WindowPosition {
  int x = 0;
  int y = 0;
};
WindowPosition cascade_position(const fw::Monitor& monitor, int open_board_windows);

// Records the calling window's ready time (now_ms), replacing an earlier one.
void record_board_window_ready(const std::string& label);
std::optional<std::uint64_t> board_window_ready_time(const std::string& label);

// Closes the window labelled so on the UI thread, without waiting; a missing window is no error.
void close_window_later(fw::App& app, const std::string& label);

// Tests only: how long a new window has to report ready.
void set_board_window_ready_timeout(std::chrono::milliseconds timeout);

fw::CommandResult cmd_open_board_window(fw::Invocation& inv);
fw::CommandResult cmd_board_window_ready(fw::Invocation& inv);

}  // namespace kelo::boards
