#include "files/subsystem.hpp"

#include <memory>

#include "files/dir_sizes.hpp"
#include "files/transfer_queue.hpp"
#include "framework/app.hpp"

namespace kelo::files {

void startup(fw::App& app) {
  app.manage(std::make_shared<DirSizeState>());
  app.manage(std::make_shared<TransferQueue>());
}

}  // namespace kelo::files
