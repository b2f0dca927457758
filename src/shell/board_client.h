// The game as a client of a score board (korvozap-board): korvozap --submit
// sends a recording to the board named by the settings (board_url,
// board_name), making the player there on first use, and prints the
// board's verdict once it has played the run. The token the board gives is
// kept in the game's data folder, readable by the user alone.
#pragma once

#include <string>

struct Settings;

// $XDG_DATA_HOME/korvozap/board-tokens (~/.local/share when unset or not
// absolute): one "URL NAME TOKEN" line per board and name.
std::string BoardTokensPath();

// Submits what (a recording FILE; a number N, the N-th best game of the hall
// of fame, is not kept by this build) and prints the verdict. Returns the
// exit status: 0 verified, 3 refused, 1 no verdict (the board cannot be
// reached, it refused the request), 2 a bad request (no board set, no file).
int SubmitRun(const std::string& what, const Settings& settings);
