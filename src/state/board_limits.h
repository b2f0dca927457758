// What a score board takes: the limits of a run sent to it, and the names of
// its two boards, shared by the board (korvozap-board) and the game as its
// client (--submit and board_submit), so that both hold the same facts.
//
// Why these numbers: a recording holds the buttons of every pass, one line
// per run of passes, and a state check every 60 passes: about 110 KB an
// hour of play for the checks, and for the buttons 73 KB an hour from the
// computer player, which changes them several times a second (180 KB an
// hour in all). 4 MiB holds the 8 hours below at up to 520 KB an hour,
// three times that; a verification costs 15-25 us of CPU a pass, so 8 hours
// (1,728,000 passes) take 26-43 s of one core, within the board's default
// of 120 s.
#pragma once

#include <cstddef>

// The largest recording a board takes: 4 MiB.
constexpr size_t kMaxRecordingBytes = 4u << 20;
// The most passes a run may hold: 8 hours at 60 passes a second.
constexpr long long kMaxRunPasses = 8LL * 60 * 60 * 60;

// The two boards a run can be on: runs that carry the signs of having been
// played through the game (its recorder's header and its checks all the
// way), and the rest, made by tools (an input script written by hand, a
// program's search for inputs). The board's verifier decides; each board
// ranks its players' bests apart.
constexpr const char* kPlayedBoard = "played";
constexpr const char* kToolsBoard = "tools";
