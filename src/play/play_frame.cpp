#include "play/play_frame.h"

#include "draw/audio.h"
#include "draw/blit.h"
#include "draw/input.h"
#include "effects/starfield.h"
#include "play/enemy_fire.h"
#include "play/formation.h"
#include "play/hits.h"
#include "play/pause.h"
#include "play/picture.h"
#include "play/rules.h"
#include "play/ship.h"

void DrawPlayField(PlayContext& pc) {
  // Kept on purpose: the marker follows the ship only here, so the hit test
  // and the landing use last frame's x (NOT-BUGS.md).
  Sprite[0].x = static_cast<int>(pc.ship_x);
  DrawPlayPicture(pc);
  DrawLifeIcons(pc);
}

void EndPlayFrame(PlayContext& pc) {
  pc.march_tick += 1;
  pc.shot_tick += 1;
  if (pc.ship_dead && pc.lives >= 0) {
    pc.respawn_timer -= 1;
    if (play_ohno) {
      PlaySound(sfx_ohno);
      play_ohno = 0;
    }
    if (pc.respawn_timer == 0 && pc.lives != 0) {
      if (play_okay) {
        PlaySound(sfx_okay);
        play_okay = 0;
      }
      pc.ship_dead = 0;
      pc.ship_x = kShipStartX;
      pc.ship_vx = 0.0f;
      Sprite[0].y = kShipY;
      pc.respawn_timer = kRespawnFrames;
      // Kept on purpose: only a respawn arms play_ohno again, so the first loss
      // of the next game can be silent (NOT-BUGS.md).
      play_ohno = 1;
      play_okay = 1;
    }
  }
  // Kept on purpose: a world cleared or a life won during the game-over delay
  // stops it (NOT-BUGS.md).
  if (pc.lives <= 0) {
    HaltMusic();
    pc.over_timer -= 1;
    if (pc.over_timer == 0) {
      pc.over_timer = kGameOverFrames;
      gamestate = kStateGameOver;
      play_sound = 1;
      return;
    }
  }
  if (pc.world_cleared) {
    HaltMusic();
    for (int i = 0; i < pc.max_shots; ++i) {
      pc.shots[i].x = 0;
      pc.shots[i].y = 0;
      pc.shots[i].active = 0;
    }
    for (int i = 0; i < pc.max_enemy_shots; ++i) pc.enemy_shots[i].active = 0;
    gamestate = kStateWorldClear;
    return;
  }
  if (pc.landed) pc.landed = 0;
  if (keys(kButtonSelect)) {
    PlaySound(sfx_select);
    HaltMusic();
    play_menu = 1;
    gamestate = kStateTitle;
  }
}

void PlayFrame(PlayContext& pc) {
  if (play_ingame) {
    HaltMusic();
    PlayMusic(music_ingame, -1);
    play_ingame = 0;
  }
  ClearScreen(ScreenRGB(0, 0, 0));
  starfield();
  PauseCheck(pc);
  PlayFrameAfterPause(pc);
}

void PlayFrameAfterPause(PlayContext& pc) {
  if (pc.ship_dead == 0 && pc.landed == 0) {
    FireShot(pc);
    SteerShip(pc);
  }
  MovePlayerShots(pc);
  if (pc.world_cleared == 0 && pc.landed == 0) {
    MarchFormation(pc);
    EnemyFire(pc);
    CheckLanding(pc);
  }
  MoveEnemyShots(pc);
  if (pc.world_cleared == 0) HitFormation(pc);
  DrawPlayField(pc);
  EndPlayFrame(pc);
}
