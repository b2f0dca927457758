// The worlds of a game: the start values, a new game, the set-up of each
// world from its number, and the way from one world to the next.
#pragma once

#include "state/game.h"

// The start values given once at start-up.
void SetStartValues(PlayContext& pc);
// The new-game reset made each time the title is reached: world 1, no score,
// three ships and the 6 x 3 formation.
void NewGameReset(PlayContext& pc);
// PLAY was chosen: the ship is back and the screen timers start afresh.
void BeginGame(PlayContext& pc);
// The world-clear screen is over: on to the next world's number, with the
// next-world screen and its jingle ahead.
void NextWorld(PlayContext& pc);
// The set-up of a world from its number, at the end of every next-world
// screen (the first world of a game included); play begins.
void InitWorld(PlayContext& pc);
