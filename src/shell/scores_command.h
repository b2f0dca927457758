// The hall of fame from the command line: --scores (--json) prints the
// table, --watch N turns into the replay of the N-th best game.
#pragma once

#include "shell/options.h"

// Prints the table of the data folder on standard output; the games shown
// are NEW no more. Returns the exit status.
int PrintScores(const Options& options);
// Makes --watch N a replay of that game's run: in a window the replay player
// from its first pass; headless its passes only (--start-at, --frames),
// numbered as in its run. A replay whose checks fail marks the run in the
// index. Returns 0, or the exit status with the reason printed.
int ResolveWatch(Options* options);
