/*
 * Checks three decisions about painting in software or on the GPU: which of the two the machine's
 * signals call for, which environment variables to set, and whether to start without EGL vendors.
 * All inputs are passed in, as a signals value or as a lookup over a map, so the tests neither
 * read nor change the process's own environment. The second and third decisions get the rendering
 * as an argument and not from the first, which lets their tables pair any rendering with any
 * environment. Each row carries a text that is printed when it fails.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/rendering_policy.hpp"

namespace kelo::fw {
namespace {

TEST(RenderingPolicy, SoftwareWhereNoGpuServesAndTheSwitchWins) {
  struct Case {
    const char* what;
    RenderingSignals signals;
    Rendering expected;
  };
  // The baseline in which everything speaks for the GPU. The rows alter only the signals they are
  // about, so a wrong result points to those.
  const RenderingSignals gpu{.has_render_node = true, .x11 = true, .x11_direct_rendering = true};
  // Works on a copy, so one row's change does not reach the next. The parameter is generic because
  // each lambda has a type of its own.
  auto with = [&](auto change) {
    RenderingSignals s = gpu;
    change(s);
    return s;
  };
  // The rows fix an order of precedence. A recognised switch value decides alone, even against a
  // missing render node; an unknown one such as "maybe" leaves the decision to the signals.
  // Missing direct rendering counts only under X: the Wayland row has both X signals false and
  // stays Accelerated, while the Xvfb row keeps x11 true and becomes Software.
  const Case cases[] = {
      {"an X server with a GPU", gpu, Rendering::Accelerated},
      {"Wayland with a render node", with([](auto& s) { s.x11 = s.x11_direct_rendering = false; }),
       Rendering::Accelerated},
      {"no render node", with([](auto& s) { s.has_render_node = false; }), Rendering::Software},
      {"Xvfb: an X server without direct rendering", with([](auto& s) { s.x11_direct_rendering = false; }),
       Rendering::Software},
      {"software GL asked for", with([](auto& s) { s.libgl_software = "1"; }), Rendering::Software},
      {"software GL turned off again", with([](auto& s) { s.libgl_software = "0"; }), Rendering::Accelerated},
      {"llvmpipe", with([](auto& s) { s.gallium_driver = "llvmpipe"; }), Rendering::Software},
      {"a hardware gallium driver", with([](auto& s) { s.gallium_driver = "radeonsi"; }),
       Rendering::Accelerated},
      {"forced off on a GPU", with([](auto& s) { s.forced = "0"; }), Rendering::Software},
      {"forced off in words", with([](auto& s) { s.forced = "off"; }), Rendering::Software},
      {"forced on under Xvfb",
       with([](auto& s) { s.forced = "1", s.has_render_node = s.x11_direct_rendering = false; }),
       Rendering::Accelerated},
      {"forced on over software GL", with([](auto& s) { s.forced = "on", s.libgl_software = "1"; }),
       Rendering::Accelerated},
      {"an unknown switch value decides nothing",
       with([](auto& s) { s.forced = "maybe", s.has_render_node = false; }), Rendering::Software},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_rendering(c.signals), c.expected) << c.what;
}

// The environment a case names, as the policy looks variables up.
RenderingEnvLookup lookup_in(const std::map<std::string, std::string>& environment) {
  // The lookup keeps a reference to the map and returns pointers into its strings, so the map must
  // outlive both; here it is part of the row being checked. An absent name gives nullptr and an
  // empty value gives "", which lets the policy see both forms of unset.
  return [&environment](const char* name) -> const char* {
    auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  };
}

// Painted in software, the variables that keep GTK and WebKit from loading the GL driver are set, except
// where the user set them (even to another value); where a GPU serves, nothing is set.
TEST(RenderingPolicy, TheSoftwareVariablesAreSetOnlyWhereSoftwarePaintsAndNobodySetThem) {
  using Vars = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    Rendering rendering;
    std::map<std::string, std::string> environment;
    Vars expected;
    // Last and defaulted, so that only the row about the desktop layer has to give it.
    bool see_through = false;
  };
  // The results are compared as vectors, so the order counts too: LIBGL_ALWAYS_INDIRECT comes
  // first.
  const Vars both = {{"LIBGL_ALWAYS_INDIRECT", "1"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};
  // Each variable is decided by itself. If the user set one to "0", that one is left out of the
  // result and the other is still returned.
  const Case cases[] = {
      {"software, nothing set", Rendering::Software, {}, both},
      {"a GPU, nothing set", Rendering::Accelerated, {}, {}},
      {"software, the renderer chosen by the user",
       Rendering::Software,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}},
       {{"LIBGL_ALWAYS_INDIRECT", "1"}}},
      {"software, GLX chosen by the user",
       Rendering::Software,
       {{"LIBGL_ALWAYS_INDIRECT", "0"}},
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}},
      {"software, set but empty counts as unset", Rendering::Software, {{"LIBGL_ALWAYS_INDIRECT", ""}}, both},
      {"a GPU, whatever is set", Rendering::Accelerated, {{"LIBGL_ALWAYS_INDIRECT", "1"}}, {}},
      // Either variable would take the compositing of the see-through desktop layer away.
      {"software, the desktop layer may come up", Rendering::Software, {}, {}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rendering_variables_to_set(c.rendering, c.see_through, lookup_in(c.environment)), c.expected)
        << c.what;
  }
}

// Painted in software the host starts without EGL vendors, unless the user pointed EGL at vendors of their
// own.
TEST(RenderingPolicy, TheHostGoesWithoutEglVendorsOnlyWherePaintedInSoftwareAndTheUserChoseNone) {
  struct Case {
    const char* what;
    Rendering rendering;
    std::map<std::string, std::string> environment;
    bool expected;
    bool see_through = false;
  };
  // The answer is true only if three things hold together: software painting, no see-through
  // layer, and neither vendor variable set to a non-empty value. Either variable alone is enough
  // to count as the user's choice.
  const Case cases[] = {
      {"software, nothing set", Rendering::Software, {}, true},
      {"a GPU", Rendering::Accelerated, {}, false},
      {"software, vendor folders chosen",
       Rendering::Software,
       {{"__EGL_VENDOR_LIBRARY_DIRS", "/opt/egl"}},
       false},
      {"software, vendor files chosen",
       Rendering::Software,
       {{"__EGL_VENDOR_LIBRARY_FILENAMES", "/opt/egl/10_nvidia.json"}},
       false},
      {"software, set but empty counts as unset",
       Rendering::Software,
       {{"__EGL_VENDOR_LIBRARY_DIRS", ""}},
       true},
      // The compositing of the see-through desktop layer needs EGL here.
      {"software, the desktop layer may come up", Rendering::Software, {}, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loads_no_egl_vendor(c.rendering, c.see_through, lookup_in(c.environment)), c.expected)
        << c.what;
  }
}

}  // namespace
}  // namespace kelo::fw
