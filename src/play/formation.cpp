/*
 * Moves and draws the monsters as one block, placed by form_x and form_y over a grid of live
 * cells. MarchFormation measures the occupied columns and rows on every call, even when no step is
 * due. CheckLanding reads the bounds stored there, so it relies on the march having run first.
 */
#include "play/formation.h"

#include "draw/anim.h"
#include "effects/explosion.h"
#include "play/rules.h"
#include "state/sheets.h"

int MonsterLine(int row) { return sheet::kMonsterLineOfRow[row]; }

void FillFormation(PlayContext& pc) {
  for (int c = 0; c < pc.cols; ++c) {
    for (int r = 0; r < pc.rows; ++r) Cell(pc, c, r) = 1;
  }
}

// With no cell equal to 1 the starting values remain, and each minimum is then above its maximum.
void GetMatrixDim(const uint8_t* grid, int cols, int rows, int* min_col, int* min_row, int* max_col, int* max_row) {
  *min_col = 9;
  *min_row = 6;
  *max_col = 0;
  *max_row = 0;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      if (grid[col * kGridRows + row] == 1) {
        if (col < *min_col) *min_col = col;
        if (col > *max_col) *max_col = col;
      }
    }
  }
  for (int col = 0; col < cols; ++col) {
    for (int row = 0; row < rows; ++row) {
      if (grid[col * kGridRows + row] == 1) {
        if (row < *min_row) *min_row = row;
        if (row > *max_row) *max_row = row;
      }
    }
  }
}

void MarchFormation(PlayContext& pc) {
  GetMatrixDim(pc.grid, pc.cols, pc.rows, &pc.grid_min_col, &pc.grid_min_row, &pc.grid_max_col, &pc.grid_max_row);
  // Kept on purpose: an equality, met because every change of march_speed
  // also zeroes march_tick (NOT-BUGS.md).
  if (pc.march_speed + pc.march_tick != 100) return;
  // A step goes either sideways or down: at an edge the block drops 8 and turns, with form_x
  // unchanged. If the rightmost live column is 8, form_x 31 gives 287 and still steps right, while
  // 32 gives 288 and turns.
  if (pc.form_dir == 1) {
    if (pc.grid_max_col * 32 + pc.form_x > 287) {
      pc.form_y += 8;
      pc.form_dir = -1;
    } else {
      pc.form_x += 16;
    }
  } else if (pc.form_dir == -1) {
    if (pc.grid_min_col * 32 + pc.form_x > 0) {
      pc.form_x -= 16;
    } else {
      pc.form_y += 8;
      pc.form_dir = 1;
    }
  }
  pc.march_tick = 0;
}

void CheckLanding(PlayContext& pc) {
  // Kept on purpose: 32 pixels a row here where the drawing counts 24, and a
  // landing loses the ship but no life (NOT-BUGS.md).
  if (pc.grid_max_row * 32 + pc.form_y > 224) {
    // For a lowest live row of 5 this starts at form_y 65, as 160 + 65 is 225.
    pc.landed = 1;
    pc.form_x = kFormationStartX;
    pc.form_y = kFormationStartY;
    pc.form_dir = kFormationStartDir;
    pc.ship_dead = 1;
    CreateExplosion(Sprite[0].x - 16, Sprite[0].y - 16, 0, 0, 2, 0);
  }
}

void DrawFormation(PlayContext& pc) {
  for (int col = 0; col < pc.cols; ++col) {
    for (int row = 0; row < pc.rows; ++row) {
      if (Cell(pc, col, row) == 0) continue;
      frame = sheet::kMonsterLineOfRow[row];
      const SheetStrip strip = sheet::MonsterStrip(frame);
      Draw_animated_sprite(Monster, Sprites, col * 32 + pc.form_x, row * 24 + pc.form_y, strip.w, frame, strip.frames,
                           125);
    }
  }
}
