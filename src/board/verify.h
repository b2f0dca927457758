// Verification: a run is played from power-on with the game's own code, on
// a machine without window, sound or pacing, and every check line of the
// recording is compared with the game's state on its pass. The games, their
// scores and worlds come from that play alone.
#pragma once

#include <string>

#include "board/records.h"

// The most passes a run may hold: two hours at 60 passes a second.
constexpr long long kMaxRunPasses = 2LL * 60 * 60 * 60;

// Plays the recording and returns the verdict. It runs the game itself, so
// it may be called once per process only: the board calls it in a child
// process of its own (--verify-child), with limits on CPU time and memory.
Verdict PlayRecording(const std::string& recording);

// The verdict as the child hands it to its worker, and back.
std::string VerdictToJson(const Verdict& verdict);
bool VerdictFromJson(const std::string& text, Verdict* verdict);
