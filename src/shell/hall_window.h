// The hall of fame in a window (Tab, or both shoulder buttons of a pad):
// the ten best games drawn with the game's font over the frozen, dimmed
// game. No pass runs while it is open. Up and Down choose, Return (START)
// or fire watch the chosen game in the replay player (the run is ended and
// the program started again as --watch N), Escape (SELECT) or Tab close.
#pragma once

#include "shell/options.h"

// The options a watch started from the table keeps (window, trace, data);
// taken before the data folder becomes the working directory.
void SetHallWindowOptions(const Options& options);
// Opens the table after pass `pass` and returns when it is closed.
void ShowHallOfFame(long long pass);

// The table as the browser page shows it beside the game: a JSON array of
// the objects --scores --json writes (this run's games among them, undated;
// `run` the path of the run's file). The page asks for it between passes;
// once shown, its games are NEW no more, as when the window shows them.
extern "C" const char* kz_hall_of_fame_json();
