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
// Thrown by the present step after it has put a saved state back: the frame
// loop catches it and goes on from the loop the state was saved in.
struct ResumeAt {
  Loop loop;
};
