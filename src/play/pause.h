// START during play: the pause loop behind a blinking banner.
#pragma once

#include "state/game.h"

void PauseCheck(PlayContext& pc);
