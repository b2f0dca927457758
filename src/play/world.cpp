#include "play/world.h"

#include "play/formation.h"
#include "play/rules.h"

namespace {

// What both the start-up and every new game begin with: world 1, no score,
// three ships and the ship at rest in the middle.
void ResetProgressAndShip(PlayContext& pc) {
  pc.world = 1;
  pc.score = 0;
  pc.lives = 3;
  pc.bonus_lives = 0;
  pc.ship_dead = 0;
  pc.ship_x = kShipStartX;
  pc.ship_vx = 0.0f;
  Sprite[0].y = kShipY;
  pc.landed = 0;
}

}  // namespace

void SetStartValues(PlayContext& pc) {
  ResetProgressAndShip(pc);
  gamestate = kStateTitle;
  play_sound = play_menu = play_ingame = play_ohno = play_okay = play_clear = 1;
}

void NewGameReset(PlayContext& pc) {
  ResetProgressAndShip(pc);
  pc.cols = 6;
  pc.rows = 3;
  FillFormation(pc);
  pc.form_x = kFormationStartX;
  pc.form_y = kFormationStartY;
  pc.form_dir = kFormationStartDir;
  pc.alive = pc.cols * pc.rows;
  pc.enemy_fire_rate = 20;
  pc.max_enemy_shots = 40;
  for (EnemyShot& s : pc.enemy_shots) s.active = 0;
  pc.march_tick = 0;
  pc.march_speed = 50;
  pc.max_shots = 3;
  pc.rapid_fire = 10;
  pc.shot_tick = 20;
  for (PlayerShot& s : pc.shots) {
    s.x = 0;
    s.y = 0;
    s.active = 0;
  }
}

void BeginGame(PlayContext& pc) {
  pc.ship_dead = 0;
  pc.respawn_timer = kRespawnFrames;
  pc.world_cleared = 0;
  pc.clear_timer = kClearFrames;
  pc.intro_timer = kIntroFrames;
  pc.over_timer = kGameOverDelay;
}

void NextWorld(PlayContext& pc) {
  pc.world += 1;
  pc.clear_timer = kClearFrames;
  play_clear = 1;
  play_sound = 1;
  gamestate = kStateNextWorld;
}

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
  pc.form_x = kFormationStartX;
  pc.form_y = kFormationStartY;
  pc.form_dir = kFormationStartDir;
  pc.alive = pc.cols * pc.rows;
  // Kept on purpose: ship_vx, ship_dead, respawn_timer and landed carry over
  // into the new world (NOT-BUGS.md).
  pc.ship_x = kShipStartX;
  pc.world_cleared = 0;
  pc.clear_timer = kClearFrames;
  pc.intro_timer = kIntroFrames;
  pc.over_timer = kGameOverDelay;
  play_sound = 1;
  play_ingame = 1;
  gamestate = kStatePlay;
}
