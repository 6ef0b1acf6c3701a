#pragma once
// The command that closes the programs holding files; finding them is files' (files/lockers.hpp), whose
// failure records name the holders, so that the two subsystems depend one way only.
#include "framework/ipc.hpp"

namespace kelo::shell {

// close_path_lockers {paths, force}: {released, targeted, remaining}, answered from the blocking pool.
fw::CommandResult cmd_close_path_lockers(fw::Invocation& inv);

}  // namespace kelo::shell
