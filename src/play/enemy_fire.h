// The monsters' shots and the loss of the ship.
#pragma once

#include "state/game.h"

// 1 when the two circles (centre, radius) overlap.
int IsHit(int x1, int y1, int rad1, int x2, int y2, int rad2);
void EnemyFire(PlayContext& pc);
void MoveEnemyShots(PlayContext& pc);
