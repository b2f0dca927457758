// One frame of play (game state 1).
#pragma once

#include "state/game.h"

void PlayFrame(PlayContext& pc);
// The play frame from the step after the pause check to its end.
void PlayFrameAfterPause(PlayContext& pc);
// The whole play picture (ship marker, panel, status, shots, formation,
// ship, explosions, life icons).
void DrawPlayField(PlayContext& pc);
void EndPlayFrame(PlayContext& pc);
