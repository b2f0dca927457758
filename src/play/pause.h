// START during play: the pause loop behind a blinking banner.
#pragma once

#include "state/game.h"

void PauseCheck(PlayContext& pc);
// The pause loop alone, from its top: until START ends the pause. A replay
// resumes a pass the pause presented here, then the rest of the play frame.
void PauseLoop(PlayContext& pc);
