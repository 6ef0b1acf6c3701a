#include "files/transfer_watch_commands.hpp"

#include "files/dir_sizes.hpp"
#include "files/watch.hpp"

namespace kelo::files {

fw::CommandList transfer_watch_commands() {
  using fw::CommandClass;
  return {
      {"calc_dir_sizes", CommandClass::AsyncPool, calc_dir_sizes},
      {"cancel_dir_sizes", CommandClass::Inline, cancel_dir_sizes},
      {"watch_dir", CommandClass::Sync, watch_dir},
      {"unwatch_dir", CommandClass::Sync, unwatch_dir},
  };
}

}  // namespace kelo::files
