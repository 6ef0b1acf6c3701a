/*
 * Limits how often each folder's changes go out. An offer inside the gap becomes a debt, which
 * next_due times and take_due collects. A gate's owed flag and the folder's place in owing_ must
 * change together, as next_due and take_due walk owing_ alone.
 */
#include "files/change_throttle.hpp"

#include <utility>

namespace kelo::files {

bool ChangeThrottle::offer(const std::string& folder, const std::string& path, Clock::time_point now) {
  Gate& gate = gates_[folder];
  if (gate.last_forward && now - *gate.last_forward < gap_) {
    owe(folder, path);
    return false;
  }
  // This forward also settles an older debt, so a change that comes after the gap but before
  // take_due sends one event, not two.
  gate.last_forward = now;
  gate.owed = false;
  gate.owed_path.clear();
  owing_.erase(folder);
  return true;
}

void ChangeThrottle::owe(const std::string& folder, const std::string& path) {
  Gate& gate = gates_[folder];
  // Changes a, a owe a; a, b owe the folder, and a later a leaves it so.
  if (!gate.owed)
    gate.owed_path = path;
  else if (gate.owed_path != path)
    gate.owed_path = folder;
  gate.owed = true;
  owing_.insert(folder);
}

std::vector<std::string> ChangeThrottle::take_due(Clock::time_point now) {
  std::vector<std::string> due;
  for (auto it = owing_.begin(); it != owing_.end();) {
    Gate& gate = gates_[*it];
    // A folder exactly one gap old is due, matching next_due.
    if (gate.last_forward && now - *gate.last_forward < gap_) {
      ++it;
      continue;
    }
    gate.owed = false;
    gate.last_forward = now;
    due.push_back(std::exchange(gate.owed_path, {}));
    it = owing_.erase(it);
  }
  return due;
}

std::optional<ChangeThrottle::Clock::time_point> ChangeThrottle::next_due() const {
  std::optional<Clock::time_point> earliest;
  for (const auto& folder : owing_) {
    const Gate& gate = gates_.at(folder);
    // A folder that owes without ever having forwarded (its one forward could not be sent) is due at once.
    const Clock::time_point due = gate.last_forward ? *gate.last_forward + gap_ : Clock::time_point::min();
    if (!earliest || due < *earliest) earliest = due;
  }
  return earliest;
}

void ChangeThrottle::forget(const std::string& folder) {
  gates_.erase(folder);
  owing_.erase(folder);
}

}  // namespace kelo::files
