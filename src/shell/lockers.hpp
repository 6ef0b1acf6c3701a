#pragma once
// The shell's commands close the programs that hold a path; the lookup itself lives in files, whose failure
// records name the holders, so that the two subsystems depend one way only.
#include "files/lockers.hpp"

namespace kelo::shell {

using files::close_path_lockers;
using files::CloseLockersResult;
using files::default_locker_policy;
using files::find_path_lockers;
using files::LockedPath;
using files::LockerPolicy;
using files::lockers_per_path;
using files::PathLocker;
using files::serialize_lockers_field;

}  // namespace kelo::shell
