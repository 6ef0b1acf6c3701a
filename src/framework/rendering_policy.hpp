#pragma once
// How the web views paint. Where a GPU serves, WebKit composites its layers with it; where none does (no
// render node, a software GL such as llvmpipe, a virtual X server such as Xvfb or Xvnc) the same compositing
// runs in software and paints a fraction of the frames that WebKit's own non-composited painting reaches, so
// there the opaque views paint without it (transport/webkit). KELO_GPU=1 or KELO_GPU=0 forces either.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The process's choice, made on first use: before GTK starts (with a connection of its own to the X server)
// or after, on the UI thread.
Rendering rendering_policy();

// Painted in software, GTK's start and WebKit's first web view each load the GL driver, and with it the
// compiler library behind the software rasteriser, though neither paints with it: GTK only probes the X
// server's GL visuals and WebKit only sets up the buffers it would share with a GPU. These variables keep
// both from doing so (GLX asks the X server instead of loading a driver; WebKit hands the composited
// frames of a transparent view over in shared memory). Set only where nobody set them, and never where a
// GPU serves.
//
// A see-through view (the desktop layer) needs WebKit's compositing even in software: painted without it,
// each repaint of its translucent tiles lands over the last one, so their edges and the rows that fade in and
// out turn whiter and stale pieces stay over the icons. Each of these variables, and an EGL without vendors
// here, takes that compositing away, so none of them applies where the process may show such a view
// (`see_through`).
using RenderingEnvLookup = std::function<const char*(const char* name)>;
std::vector<std::pair<std::string, std::string>> rendering_variables_to_set(Rendering rendering,
                                                                            bool see_through,
                                                                            const RenderingEnvLookup& env);

// Painted in software, this process has no use for EGL either (its views get their pictures in shared
// memory), yet WebKit opens an EGL display here with the first view and so loads the GL driver and the
// rasteriser's compiler library behind it (over 40 MiB resident, and the time to bind it). True where this
// process should start with no EGL vendor at all, so that WebKit goes on without a display here: painted in
// software, and unless the user chose the vendors. The web processes keep theirs; they paint with it.
bool loads_no_egl_vendor(Rendering rendering, bool see_through, const RenderingEnvLookup& env);

// Sets those variables for this process and its web views (never for the programs it starts), and leaves this
// process without EGL vendors where loads_no_egl_vendor says so. Call before GTK starts and before any other
// thread runs.
void set_rendering_environment(bool see_through);

}  // namespace kelo::fw
