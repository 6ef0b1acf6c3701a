#include "files/change_throttle.hpp"

namespace kelo::files {

bool ChangeThrottle::offer(const std::string& folder, Clock::time_point now) {
  Gate& gate = gates_[folder];
  if (gate.last_forward && now - *gate.last_forward < gap_) {
    gate.owed = true;
    return false;
  }
  gate.last_forward = now;
  gate.owed = false;
  return true;
}

void ChangeThrottle::owe(const std::string& folder) {
  gates_[folder].owed = true;
}

std::vector<std::string> ChangeThrottle::take_due(Clock::time_point now) {
  std::vector<std::string> due;
  for (auto& [folder, gate] : gates_) {
    if (!gate.owed || (gate.last_forward && now - *gate.last_forward < gap_)) continue;
    gate.owed = false;
    gate.last_forward = now;
    due.push_back(folder);
  }
  return due;
}

std::optional<ChangeThrottle::Clock::time_point> ChangeThrottle::next_due() const {
  std::optional<Clock::time_point> earliest;
  for (const auto& [folder, gate] : gates_) {
    if (!gate.owed) continue;
    // A folder that owes without ever having forwarded (its one forward could not be sent) is due at once.
    const Clock::time_point due = gate.last_forward ? *gate.last_forward + gap_ : Clock::time_point::min();
    if (!earliest || due < *earliest) earliest = due;
  }
  return earliest;
}

void ChangeThrottle::forget(const std::string& folder) {
  gates_.erase(folder);
}

}  // namespace kelo::files
