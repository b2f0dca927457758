/*
 * Fires the player's shots, steers the ship and moves the shots, one step per play frame.
 * PlayFrameAfterPause calls FireShot before SteerShip, so a shot leaves from where the ship stood
 * before this frame's move. MovePlayerShots then lifts it in the same frame.
 */
#include "play/ship.h"

#include "draw/audio.h"
#include "draw/input.h"

void FireShot(PlayContext& pc) {
  if (!keys(kButtonX)) return;
  // EndPlayFrame adds one to shot_tick each frame, so a rapid_fire of 10 asks for 10 ticks between
  // shots and 16 asks for 4.
  if (pc.shot_tick < 20 - pc.rapid_fire) return;
  if (pc.world_cleared != 0) return;
  int busy = 0;
  for (int i = 0; i < pc.max_shots; ++i) {
    if (pc.shots[i].active) ++busy;
  }
  if (busy >= pc.max_shots) return;
  for (int i = 0; i < pc.max_shots; ++i) {
    PlayerShot& s = pc.shots[i];
    if (s.active) continue;
    s.active = 1;
    s.x = static_cast<int>(pc.ship_x + 8.0f);
    s.y = Sprite[0].y;
    pc.shot_tick = 0;
    PlaySound(sfx_shoot00);
    return;
  }
}

void SteerShip(PlayContext& pc) {
  // Kept on purpose: 3 to the left but 4 to the right, friction instead of the
  // push at the limit, the step added in double precision (NOT-BUGS.md).
  constexpr double kStep = 0.2;
  // Each direction also brakes the other: at speed 2.0 with only LEFT held, this block gives 1.8
  // and the RIGHT block's friction then 1.6.
  if (keys(kButtonLeft) && pc.ship_vx > -3.0f) {
    pc.ship_vx = AddDouble(pc.ship_vx, -kStep);
  } else if (pc.ship_vx < 0.0f) {
    pc.ship_vx = AddDouble(pc.ship_vx, kStep);
    if (pc.ship_vx > 0.0f) pc.ship_vx = 0.0f;
  }
  if (keys(kButtonRight) && pc.ship_vx < 4.0f) {
    pc.ship_vx = AddDouble(pc.ship_vx, kStep);
  } else if (pc.ship_vx > 0.0f) {
    pc.ship_vx = AddDouble(pc.ship_vx, -kStep);
    if (pc.ship_vx < 0.0f) pc.ship_vx = 0.0f;
  }
  pc.ship_x = pc.ship_x + pc.ship_vx;
  if (pc.ship_x < 0.0f) {
    pc.ship_x = 0.0f;
    pc.ship_vx = 0.0f;
  } else if (pc.ship_x > 288.0f) {
    pc.ship_x = 288.0f;
    pc.ship_vx = 0.0f;
  }
}

void MovePlayerShots(PlayContext& pc) {
  for (int i = 0; i < pc.max_shots; ++i) {
    PlayerShot& s = pc.shots[i];
    if (!s.active) continue;
    s.y -= 3;
    // A shot fired at y 192 goes inactive on its 70th move, at -18.
    if (s.y < -16) s.active = 0;
  }
}
