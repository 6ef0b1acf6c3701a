#pragma once
// The listing's sort key, extensions and name filters fold with the one lower-case rule of core/text.
#include "core/text.hpp"

namespace kelo::files {

using core::lower_full;

}  // namespace kelo::files
