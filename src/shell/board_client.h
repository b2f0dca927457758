// The game as a client of a score board (korvozap-board): korvozap --submit
// sends a recording to the board named by the settings (board_url,
// board_name), making the player there on first use, and prints the
// board's verdict once it has played the run. The token the board gives is
// kept in the game's data folder, readable by the user alone.
#pragma once

#include <string>

#include "harness/hall_of_fame.h"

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

// With board_url set, in a window: a thread of its own reads the world's
// board (kept in the data folder for offline use) for the hall of fame's
// WORLD page, and with board_submit = best sends each new personal best (a
// game scoring more than the hall of fame's best when the run began, and
// than any sent since) when the game ends, cut after that game, and follows
// it to its verdict (GET /api/runs/ID, asked less often as it waits), shown
// as a notice and kept on the game's row of the hall of fame. Nothing of it
// delays a pass or allocates on the game's thread. A failure is one message
// and the best is sent again when the next game ends; a best being sent
// when the run ends is waited for 2 s, and one not acknowledged is sent at
// the next start. Call after the kept run has started.
void StartBoardClient(const Options& options, const Settings& settings);
bool BoardClientRunning();

// The world's page as the hall of fame shows it: the board's top ten and the
// player's own entry, in fixed buffers (copied on the game's thread).
struct WorldRow {
  long long rank = 0, score = 0, world = 0, run = 0, first_pass = 0, last_pass = 0;
  char player[40] = "";
  char date[32] = "";
};
struct WorldPage {
  bool loaded = false;    // read once, now or before (kept in the data folder)
  bool offline = false;   // the board could not be reached: the kept page
  long long fetched = 0;  // when it was read (Unix seconds)
  int count = 0;
  WorldRow rows[kHallOfFameSize];
  bool has_own = false;
  WorldRow own;
};
// The page as the client's thread last read it; false without a board.
bool CurrentWorld(WorldPage* page);
// Asks the thread to read the world again (at most every 30 s).
void AskForWorld();
// "2 HOURS AGO": the page's age.
std::string WorldAge(const WorldPage& page);
// The board's mark of a game of this run sent in the background (or one sent
// again at this start); false when there is none.
bool LiveBoardMark(const std::string& run, long long first_pass, BoardMark* mark);

// korvozap --world [--json]: the world's board (its top ten, the player's own
// entry), read from board_url or, offline, as kept; the JSON's "entries" as
// GET /api/board gives them. Returns the exit status.
int PrintWorld(const Options& options, const Settings& settings);
// --watch-world N: the N-th entry's recording downloaded (kept in the data
// folder's world/), checked, and set to play from that game's first pass
// (headless: to its last). Returns 0, or the exit status.
int ResolveWorldWatch(Options* options, const Settings& settings);
