#pragma once
// The rule by which folder changes reach the pages: each watched folder forwards at most one change per gap,
// and a change that falls inside the gap is not lost: the folder owes one more event, sent once the gap
// after its last forward has passed. That event names the one path all the owed changes named (a file
// rewritten in a few steps), else the folder. Plain data, judged by the clock readings it is given.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelo::files {

class ChangeThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ChangeThrottle(Clock::duration gap) : gap_(gap) {}

  // A change of `folder` naming `path`. True when it may be forwarded now (it then counts as the folder's
  // forward); false when the folder forwarded less than a gap ago, and the folder then owes a trailing event.
  bool offer(const std::string& folder, const std::string& path, Clock::time_point now);
  // A forward that could not be sent after all: the folder owes a trailing event for it.
  void owe(const std::string& folder, const std::string& path);
  // The texts of the trailing events due by `now`, each counted as its folder's forward at `now`.
  std::vector<std::string> take_due(Clock::time_point now);
  // When the earliest owed trailing event falls due.
  std::optional<Clock::time_point> next_due() const;
  // The folder is no longer watched: nothing is owed for it any more.
  void forget(const std::string& folder);

 private:
  struct Gate {
    std::optional<Clock::time_point> last_forward;  // empty until the folder's first forward
    bool owed = false;
    std::string owed_path;  // what the trailing event names
  };
  Clock::duration gap_;
  std::map<std::string, Gate> gates_;
  // The folders that owe: every watched folder that ever changed has a gate, and the forwarding thread asks
  // what is due after every change it sends.
  std::set<std::string> owing_;
};

}  // namespace kelo::files
