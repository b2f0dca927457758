// START during play: the pause loop behind a blinking banner.
#pragma once

#include "shell/play_context.h"

void PauseCheck(PlayContext& pc);
// One step of the blink counter shared by the pause banner and the game-over
// caption; true when the picture is shown on this pass.
bool BlinkStep();
