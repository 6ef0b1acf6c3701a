#pragma once
// Hiding the shell's own desktop icon list while the desktop layer is up, the marker that survives a crash,
// the guard that keeps the list hidden, and the give-back.
#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kelo::desktop {

inline constexpr const char* kGuardThreadName = "kelo-icon-guard";
inline constexpr std::chrono::nanoseconds kGuardPeriod{900'000'000};

// <data folder>/desktop-native-hidden.json
std::filesystem::path hidden_marker_path();

// The marker's original_visible, or none when the text is no usable marker.
std::optional<bool> parse_hidden_marker(std::string_view text);
// {"original_visible":true} or {"original_visible":false}
std::string hidden_marker_text(bool original_visible);

// Process-wide records (desktop/process_wide.hpp says why).
std::mutex& native_icons_lock();
std::atomic<bool>& native_icon_guard_running();

// Whether the shell's desktop icon list exists.
bool find_desktop_list_view();

// Hides the list, writing the marker first when there is none, and starts the guard. Failures go to standard
// error as "未能隐藏桌面原生图标：{}"; the answer is the inner error for tests.
std::expected<void, std::string> hide_native_icons();

// The give-back: shows or hides the list as the user's setting (else the marker) says and deletes the
// marker. Does nothing without a marker; never fails. Start-up and exit call it too.
void restore_native_icons();

}  // namespace kelo::desktop
