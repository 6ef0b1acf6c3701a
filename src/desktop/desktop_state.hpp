#pragma once
// The desktop subsystem's managed state, registered with the App at start-up (desktop/subsystem.hpp). The
// desktop's records that must outlive the App are in desktop/process_wide.hpp instead.
#include <memory>
#include <mutex>

namespace kelo::fw {
struct VirtualWindowRecord;
}

namespace kelo::desktop {

struct DesktopState {
  // A save of the layout profiles reads, changes and writes the whole document: saves go one at a time, so
  // that none is lost to another that read the document before it was written.
  std::mutex layout_profiles;
  // Overlapping saves of the icon layer's document must not rename one write's half-made temporary file over
  // the other's, so its writes go one at a time too.
  std::mutex desktop_loose;
  // Browser mode: the record of the latest desktop window, kept past the window so that a test sees it
  // closed. Read and replaced on the UI thread only.
  std::shared_ptr<const fw::VirtualWindowRecord> latest_virtual_window;
};

}  // namespace kelo::desktop
