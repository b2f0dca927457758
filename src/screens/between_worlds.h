// The screens between worlds: world clear (state 2), next world (state 3)
// and game over (state 4).
#pragma once

#include "state/game.h"

void WorldClearScreen(PlayContext& pc);
void NextWorldScreen(PlayContext& pc);
void GameOverScreen(PlayContext& pc);
