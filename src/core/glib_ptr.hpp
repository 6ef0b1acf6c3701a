#pragma once
// GLib's objects, errors, strings and variants owned the way everything else here is: released on every path
// out, never by a hand-written unref that an early return can skip.
#include <glib-object.h>

#include <string>

#include "core/c_ptr.hpp"

namespace kelo::core {

template <class T>
using GObjectPtr = CPtr<T, g_object_unref>;
using GErrorPtr = CPtr<GError, g_error_free>;
using GCharPtr = CPtr<char, g_free>;
using GStrvPtr = CPtr<char*, g_strfreev>;
using GVariantPtr = CPtr<GVariant, g_variant_unref>;

// The text of a string GLib allocated, which is freed here; "" for a null one.
inline std::string take_gstring(char* s) {
  GCharPtr owned(s);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace kelo::core
