// The monster formation: its live bounds, the march, the landing and drawing.
#pragma once

#include "state/game.h"

// The sheet line of the monster being drawn is the game record's `frame`.

// A monster in every cell of the cols x rows window; cells outside it are
// left as they are.
void FillFormation(PlayContext& pc);
void GetMatrixDim(const uint8_t* grid, int cols, int rows, int* min_col, int* min_row, int* max_col, int* max_row);
void MarchFormation(PlayContext& pc);
void CheckLanding(PlayContext& pc);
void DrawFormation(PlayContext& pc);
// The sheet line of the monsters of a formation row (0 ... 8).
int MonsterLine(int row);
