/*
 * Holds the two drag sources that need no GTK. One refuses every drag; the other settles its
 * outcome from a fixed effect and the actions offered in the request, optionally logging the
 * request first.
 */
#include "platform/drag_source.hpp"

#include <fstream>
#include <utility>

#include "core/json.hpp"

namespace kelo::platform {
namespace {

class NoDragSource final : public DragSource {
 public:
  bool start(const DragRequest&, Done) override { return false; }
};

// With "move" and allowed = copy|link (5), wanted is 2 and 2 & 5 is 0, so the copy bit is
// returned. An unknown effect leaves wanted at 0 and yields 0.
unsigned scripted_action(const std::string& effect, unsigned allowed) {
  unsigned wanted = 0;
  if (effect == "move") wanted = kDragMove;
  if (effect == "copy") wanted = kDragCopy;
  if (effect == "link") wanted = kDragLink;
  if (wanted & allowed) return wanted;
  if (wanted == kDragMove && (allowed & kDragCopy)) return kDragCopy;
  return 0;
}

class ScriptedDragSource final : public DragSource {
 public:
  ScriptedDragSource(std::string effect, std::string log_path)
      : effect_(std::move(effect)), log_path_(std::move(log_path)) {}

  bool start(const DragRequest& request, Done done) override {
    if (!log_path_.empty()) {
      core::OrderedJson line = core::OrderedJson::object();
      line["paths"] = request.paths;
      line["allowed"] = request.allowed;
      std::ofstream(log_path_, std::ios::app) << core::to_compact_json(line) << '\n';
    }
    // done runs before start returns, so the caller must be ready for the answer by then.
    done({.started = true, .actions = scripted_action(effect_, request.allowed)});
    return true;
  }

 private:
  std::string effect_;
  std::string log_path_;
};

}  // namespace

std::unique_ptr<DragSource> make_no_drag_source() {
  return std::make_unique<NoDragSource>();
}

std::unique_ptr<DragSource> make_scripted_drag_source(std::string effect, std::string log_path) {
  return std::make_unique<ScriptedDragSource>(std::move(effect), std::move(log_path));
}

}  // namespace kelo::platform
