// The game as a client of a score board (korvozap-board): korvozap --submit
// sends a recording to the board named by the settings (board_url,
// board_name), making the player there on first use, and prints the
// board's verdict once it has played the run. The token the board gives is
// kept in the game's data folder, readable by the user alone.
#pragma once

#include <string>

struct Options;
struct Settings;

// The file in the data folder (shell/kept_run.h's DataHomeFor) that keeps
// the tokens: one "URL NAME TOKEN" line per board and name.
constexpr const char* kBoardTokensFile = "board-tokens";

// Submits options.submit: the N-th best game of the hall of fame (its whole
// run; the board finds its games itself) or a recording FILE, and prints the
// verdict. Returns the exit status: 0 verified, 3 refused, 1 no verdict (the
// board cannot be reached, it refused the request), 2 a bad request (no
// board set, no such game or file).
int SubmitRun(const Options& options, const Settings& settings);

// With board_submit = best, in a window: a thread of its own sends each new
// personal best (a game scoring more than the hall of fame's best when the
// run began, and than any sent since) to the board when the game ends,
// without delaying a pass; a failure is one message, and the best is sent
// again when the next game ends. Call after the kept run has started.
void StartSendingBests(const Options& options, const Settings& settings);
