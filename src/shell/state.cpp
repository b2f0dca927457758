#include "shell/state.h"

#include "draw/platform.h"
#include "play/formation.h"
#include "play/play_frame.h"
#include "screens/between_worlds.h"
#include "screens/title.h"
#include "shell/assets.h"

int gamestate = 0;
int play_menu = 1, play_ingame = 1, play_clear = 1, play_sound = 1, play_ohno = 1, play_okay = 1;
int old_key = 0, old_start = 0, draw = 0;

PlayContext play;
SpritePos Sprite[1];

namespace {

// What both the start-up and every new game begin with: world 1, no score,
// three ships and the ship at rest in the middle.
void ResetProgressAndShip(PlayContext& pc) {
  pc.world = 1;
  pc.score = 0;
  pc.lives = 3;
  pc.bonus_lives = 0;
  pc.ship_dead = 0;
  pc.ship_x = 144.0f;
  pc.ship_vx = 0.0f;
  Sprite[0].y = 192;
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
  pc.form_x = 0;
  pc.form_y = 9;
  pc.form_dir = 1;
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

void TitleState(PlayContext& pc) {
  if (play_menu) {
    PlayMusic(music_menu, -1);
    play_menu = 0;
  }
  NewGameReset(pc);
  title_screen();
  pc.ship_dead = 0;
  pc.respawn_timer = 200;
  pc.world_cleared = 0;
  pc.clear_timer = 250;
  pc.intro_timer = 250;
  pc.over_timer = 60;
}

void RunStateHandler(PlayContext& pc) {
  switch (gamestate) {
    case kStateTitle: TitleState(pc); break;
    case kStatePlay: PlayFrame(pc); break;
    case kStateWorldClear: WorldClearScreen(pc); break;
    case kStateNextWorld: NextWorldScreen(pc); break;
    case kStateGameOver: GameOverScreen(pc); break;
    default: break;
  }
}
