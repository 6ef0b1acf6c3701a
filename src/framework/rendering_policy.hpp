#pragma once
// How the web views paint. Where a GPU serves, WebKit composites its layers with it; where none does (no
// render node, a software GL such as llvmpipe, a virtual X server such as Xvfb or Xvnc) the same compositing
// runs in software and paints a fraction of the frames that WebKit's own non-composited painting reaches, so
// there the opaque views paint without it (transport/webkit). KELO_GPU=1 or KELO_GPU=0 forces either.
#include <string_view>

namespace kelo::fw {

enum class Rendering { Accelerated, Software };

// What the decision looks at; read once from the environment, the device nodes and the display.
struct RenderingSignals {
  std::string_view forced;            // KELO_GPU, empty when unset
  std::string_view libgl_software;    // LIBGL_ALWAYS_SOFTWARE
  std::string_view gallium_driver;    // GALLIUM_DRIVER
  bool has_render_node = false;       // a /dev/dri/renderD* that this user can open
  bool x11 = false;                   // the display is an X server
  bool x11_direct_rendering = false;  // that X server offers DRI3 (Xvfb, Xvnc and remote displays do not)
};

Rendering choose_rendering(const RenderingSignals& signals);

// The process's choice, made on first use (on the UI thread, with the display open).
Rendering rendering_policy();

}  // namespace kelo::fw
