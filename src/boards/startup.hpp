#pragma once
// Start-up of the board store (declared with the subsystem's front door).
#include "boards/subsystem.hpp"
