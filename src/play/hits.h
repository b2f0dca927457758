// Player shots against the formation: kills, score, extra lives, speed-ups.
#pragma once

#include "state/game.h"

void HitFormation(PlayContext& pc);
// The march speed a kill sets when it leaves `alive` monsters in `world`,
// or 0 when that count brings no speed-up.
int SpeedUpFor(int alive, int world);
