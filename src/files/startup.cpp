#include "files/subsystem.hpp"

#include <memory>

#include "files/copy_journal.hpp"
#include "files/dir_sizes.hpp"
#include "files/transfer_queue.hpp"
#include "framework/app.hpp"
#include "framework/runtime.hpp"

namespace kelo::files {

void startup(fw::App& app) {
  app.manage(std::make_shared<DirSizeState>());
  app.manage(std::make_shared<TransferQueue>());
  // Off the start-up path: a folder it looks into may be slow to answer (a network share).
  fw::spawn_blocking(remove_left_temporaries);
}

}  // namespace kelo::files
