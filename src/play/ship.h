// The ship and the player's shots.
#pragma once

#include <cfloat>

#include "state/game.h"

// Every float sum must be rounded to single precision as it is made.
static_assert(FLT_EVAL_METHOD == 0, "floats must be evaluated in their own precision");

void FireShot(PlayContext& pc);
void SteerShip(PlayContext& pc);
void MovePlayerShots(PlayContext& pc);
// One 0.2 step of the ship's speed, taken in double precision and rounded
// back to single.
inline float AddDouble(float value, double step) { return static_cast<float>(static_cast<double>(value) + step); }
