// The explosion pool: 100 self-running explosions drawn from the Explo sheet.
#pragma once

#include "state/game.h"

void InitExplosion();
void CreateExplosion(int x, int y, int dx, int dy, int kind, int start_frame);
void MoveDrawExplosion();
// Ends every playing explosion at once (the next-world screen).
void SweepExplosions();
