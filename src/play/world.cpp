#include "play/world.h"

#include "play/formation.h"
#include "shell/state.h"

void InitWorld(PlayContext& pc) {
  const int w = pc.world;
  // Kept on purpose: the size and the march speed change at different worlds
  // (NOT-BUGS.md).
  if (w <= 4) {
    pc.cols = 6;
    pc.rows = 3;
  } else if (w <= 9) {
    pc.cols = 7;
    pc.rows = 3;
  } else if (w <= 14) {
    pc.cols = 7;
    pc.rows = 4;
  } else if (w <= 19) {
    pc.cols = 8;
    pc.rows = 4;
    pc.rapid_fire = 12;
    pc.max_shots = 4;
  } else if (w <= 24) {
    pc.cols = 8;
    pc.rows = 5;
    pc.rapid_fire = 14;
    pc.max_shots = 5;
  } else {
    pc.cols = 8;
    pc.rows = 6;
    pc.rapid_fire = 16;
    pc.max_shots = 6;
  }
  FillFormation(pc);
  pc.march_tick = 0;
  pc.march_speed = w <= 8 ? 50 : w <= 16 ? 54 : w <= 24 ? 58 : w <= 32 ? 62 : 66;
  pc.form_x = 0;
  pc.form_y = 9;
  pc.form_dir = 1;
  pc.alive = pc.cols * pc.rows;
  // Kept on purpose: ship_vx, ship_dead, respawn_timer and landed carry over
  // into the new world (NOT-BUGS.md).
  pc.ship_x = 144.0f;
  pc.world_cleared = 0;
  pc.clear_timer = 250;
  pc.intro_timer = 250;
  pc.over_timer = 60;
  play_sound = 1;
  play_ingame = 1;
  gamestate = kStatePlay;
}
