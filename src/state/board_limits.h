// What a score board takes: the limits of a run sent to it, shared by the
// board (korvozap-board) and the game as its client (--submit and
// board_submit), so that both hold the same numbers.
//
// Why these numbers: a recording holds the buttons of every pass, one line
// per run of passes, and a state check every 60 passes: about 120 KB an
// hour of play for the checks and 50-150 KB for the buttons as people press
// them (the computer player, which changes its buttons several times a
// second, records 230 KB an hour). 4 MiB thus holds 15 hours or more of
// play, more than the passes below; a verification costs 15-25 us of CPU a
// pass, so 8 hours (1,728,000 passes) take 26-43 s of one core, within the
// board's default of 120 s.
#pragma once

#include <cstddef>

// The largest recording a board takes: 4 MiB.
constexpr size_t kMaxRecordingBytes = 4u << 20;
// The most passes a run may hold: 8 hours at 60 passes a second.
constexpr long long kMaxRunPasses = 8LL * 60 * 60 * 60;
