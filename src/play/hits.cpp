#include "play/hits.h"

#include "draw/audio.h"
#include "effects/explosion.h"

int SpeedUpFor(int alive, int world) {
  // Kept on purpose: the brackets of the starting speed, not of the block's size
  // (NOT-BUGS.md).
  int bracket = world <= 8 ? 0 : world <= 16 ? 1 : world <= 24 ? 2 : world <= 32 ? 3 : 4;
  int base;
  switch (alive) {
    case 10: base = 66; break;
    case 5: base = 75; break;
    case 2: base = 80; break;
    case 1: base = 90; break;
    default: return 0;
  }
  return base + 2 * bracket;
}

void HitFormation(PlayContext& pc) {
  for (int i = 0; i < pc.max_shots; ++i) {
    PlayerShot& s = pc.shots[i];
    if (s.active == 0) continue;
    // Kept on purpose: the box of this frame's march, not shrunk by a kill, with
    // uneven margins (NOT-BUGS.md).
    if (!(s.x + 2 >= pc.grid_min_col * 32 + pc.form_x && s.x < pc.grid_max_col * 32 + pc.form_x + 15 &&
          s.y + 6 >= pc.grid_min_row * 24 + pc.form_y && s.y < pc.grid_max_row * 24 + pc.form_y + 15)) {
      continue;
    }
    int col = (s.x - pc.form_x) / 32;
    int row = (s.y - pc.form_y) / 24;
    if (Cell(pc, col, row) == 0) continue;
    pc.score += 50;
    for (int r = pc.rows - 1; r >= row; --r) {
      if (Cell(pc, col, r) != 0) pc.score += 100;
    }
    // Kept on purpose: strictly more, and one life per kill at most (NOT-BUGS.md).
    if (pc.score - 100000 * pc.bonus_lives > 100000) {
      pc.lives += 1;
      pc.bonus_lives += 1;
      PlaySound(sfx_oneup);
    }
    Cell(pc, col, row) = 0;
    pc.alive -= 1;
    if (int speed = SpeedUpFor(pc.alive, pc.world)) {
      pc.march_tick = 0;
      pc.march_speed = speed;
    }
    if (pc.alive == 0) pc.world_cleared = 1;
    s.active = 0;
    PlaySound(sfx_hit);
    CreateExplosion(col * 32 + pc.form_x - 16, row * 24 + pc.form_y - 16, 0, 0, 1, 0);
  }
}
