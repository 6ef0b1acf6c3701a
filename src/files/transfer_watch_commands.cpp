/*
 * Ties the command names for transfers, folder sizes, searches and folder watching to their
 * handlers, each with the class it is to run under; it keeps no state.
 */
#include "files/transfer_watch_commands.hpp"

#include "files/dir_sizes.hpp"
#include "files/name_search.hpp"
#include "files/smart_query.hpp"
#include "files/transfer_queue.hpp"
#include "files/watch.hpp"

namespace kelo::files {

fw::CommandList transfer_watch_commands() {
  using fw::CommandClass;
  // Enqueuing a transfer can be Sync although a copy may take long, because the copying itself is
  // done by the queue's worker thread.
  return {
      {"smart_query", CommandClass::AsyncPool, smart_query},
      {"search_files", CommandClass::Sync, search_files},
      {"transfer_enqueue", CommandClass::Sync, transfer_enqueue},
      {"transfer_cancel", CommandClass::Sync, transfer_cancel},
      {"transfer_list", CommandClass::Sync, transfer_list},
      {"transfer_dismiss", CommandClass::Sync, transfer_dismiss},
      {"calc_dir_sizes", CommandClass::AsyncPool, calc_dir_sizes},
      {"cancel_dir_sizes", CommandClass::Inline, cancel_dir_sizes},
      {"watch_dir", CommandClass::Sync, watch_dir},
      {"unwatch_dir", CommandClass::Sync, unwatch_dir},
  };
}

}  // namespace kelo::files
