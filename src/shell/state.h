// The game-state machine: the handler of each state, run once per pass of
// the frame loop.
#pragma once

#include "state/game.h"

// One pass of the frame loop: the handler of the current state.
void RunStateHandler(PlayContext& pc);
// The state 0 handler: a new game is set up around the title menu.
void TitleState(PlayContext& pc);
