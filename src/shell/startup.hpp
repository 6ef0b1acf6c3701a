#pragma once
// Start-up of the image cache (declared with the subsystem's front door).
#include "framework/app.hpp"
#include "shell/subsystem.hpp"
