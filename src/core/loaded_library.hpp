#pragma once
// Libraries that only some commands need, loaded when one of them first runs instead of linked: a linked
// library and everything it pulls in are loaded and bound before main on every start.
#include <dlfcn.h>

namespace kelo::core {

// Points out at the function name in library; false when the library has no such function.
template <typename F>
bool bind_function(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

}  // namespace kelo::core
