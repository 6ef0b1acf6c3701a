#pragma once
// The managed states of this subsystem that start-up creates (declared with the subsystem's front door).
#include "files/subsystem.hpp"
