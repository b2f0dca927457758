// Every run kept: the buttons of each pass recorded, with the checks of the
// game state, into a new file of the data folder's runs/ (the crash-safe
// recorder of --record), and each game noted in that file as it ends ("#
// game FIRST LAST END SCORE WORLD DATE", from the games-of-a-run log). When
// the run ends its unfinished game is noted too, and the hall of fame's index
// is brought up to date and pruned (shell/hall_of_fame.h).
//
// A run that cannot be written (a read-only folder, a full disk) is one
// message, and play goes on without keeping it.
#pragma once

#include <cstdint>
#include <string>

#include "harness/game_log.h"
#include "harness/hall_of_fame.h"

// The data folder a run uses: --data-home's (made absolute), else
// DataHomePath(). Messages go to standard error.
std::string DataHomeFor(const std::string& asked);
// Loads the folder's hall of fame (reporting what is damaged or gone),
// opens a new run file and prunes the old runs.
void KeepRunStart(const std::string& data_home);
bool KeepingRun();
// After each pass, with its buttons.
void KeepRunPass(long long pass, uint32_t buttons);
// The state check of a pass that a recording checks (every kCheckInterval).
void KeepRunCheck(long long pass, uint64_t sum);
// The end of the run: the file finished and closed, the index written.
void KeepRunEnd();

// The hall of fame loaded at the start (null when none was), and the games
// of this run so far.
HallOfFame* KeptHallOfFame();
const GameLog& ThisRunsGames();
// The table was shown after pass `pass`: its games are NEW no more.
void NoteTableShown(long long pass);
// The same, from outside the run's passes (the browser page asks for the
// table while the game waits for its next pass, where writing a file may
// not wait for the machine): the index is written after the next pass.
void NoteTableShownBetweenPasses(long long pass);
// The pass after which the table was last shown (0: not yet).
long long TableShownThrough();
// The file this run is kept in (empty when it is not kept).
const std::string& ThisRunsName();
// A step taken when a game of the kept run ends, once its note is in the
// run file: the game and the run file's path (the board's client sends new
// personal bests). It must not delay the pass.
using GameEndedStep = void (*)(const GameEntry& game, const std::string& run_path);
void SetGameEndedStep(GameEndedStep step);
// A step taken after each pass of the kept run, after its game notes: it
// must take next to no time and allocate nothing (the board's client shows a
// verdict that has arrived).
void SetKeptPassStep(void (*step)());
// A step taken when the run ends, before the index is written: the board's
// client waits a moment for a best being sent and marks the games it sent.
void SetRunEndingStep(void (*step)(HallOfFame* hall));
