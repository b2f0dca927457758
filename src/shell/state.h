// The game-state machine: the handler of each state, run once per pass of
// the frame loop.
#pragma once

#include "draw/loop.h"
#include "state/game.h"

// One pass of the frame loop: the handler of the current state.
void RunStateHandler(PlayContext& pc);
// The state 0 handler: a new game is set up around the title menu.
void TitleState(PlayContext& pc);

// A pass that starts where a replay's saved state stood: at the top of the
// frame loop (the handler, as ever), or of the title's or the pause's own
// loop, which then go on with the rest of their frame-loop pass.
void ResumeStateHandler(PlayContext& pc, Loop loop);
// (The present step throws harness/harness.h's ResumeAt to come back to it.)
