// Start-up: the platform, the assets, the start values, then the endless
// frame loop.
#pragma once

#include "shell/options.h"

// Runs the game. Returns the exit status when start-up fails; otherwise the
// program ends inside the loop (Shutdown, LeaveForLauncher).
int RunGame(const Options& options);
