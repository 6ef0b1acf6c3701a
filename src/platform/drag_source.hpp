#pragma once
// Dragging files out to other programs with the desktop's own drag and drop: the drag holds the pointer until
// the user drops or cancels, and the target chooses what it does with the files among the actions offered.
// The GTK source offers text/uri-list; without a display there is no drag; the test one logs each request
// and ends it at once as a target that performs a chosen action.
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace kelo::platform {

// Drag actions as bits, so that a set of offered actions and a target's answer share one type.
enum DragAction : unsigned {
  kDragCopy = 1u << 0,
  kDragMove = 1u << 1,
  kDragLink = 1u << 2,
};

struct DragRequest {
  GtkWindow* owner = nullptr;      // the window the drag starts from; null when there is none
  std::vector<std::string> paths;  // absolute paths of existing files, in order; never empty
  unsigned allowed = 0;            // DragAction bits offered to the target
};

struct DragOutcome {
  bool started = false;  // the drag ran, whether it was dropped or cancelled
  unsigned actions = 0;  // what the target did (DragAction bits); 0 when cancelled or refused
};

class DragSource {
 public:
  using Done = std::function<void(DragOutcome)>;

  virtual ~DragSource() = default;
  // False when no drag can start (no display, no mouse button held, the pointer cannot be grabbed); done is
  // then never called. Otherwise done is called exactly once on the UI thread, after the drag has ended, even
  // when the owner window is destroyed during the drag.
  virtual bool start(const DragRequest& request, Done done) = 0;
};

// Browser mode: the page runs in a browser that has no way to hand files to the desktop.
std::unique_ptr<DragSource> make_no_drag_source();

// Appends each request as one JSON line {"paths", "allowed"} to log_path (when not empty) and ends it at
// once: "move", "copy" or "link" drops with that action when it was offered (a move that was not offered
// becomes a copy, as a file manager's drop does), anything else is released where nothing accepts it.
std::unique_ptr<DragSource> make_scripted_drag_source(std::string effect, std::string log_path);

// Needs GTK initialised on a display.
std::unique_ptr<DragSource> make_gtk_drag_source();
// GTK's when GTK has a default display, else the one that never drags. Call on the UI thread.
std::unique_ptr<DragSource> make_drag_source();

}  // namespace kelo::platform
