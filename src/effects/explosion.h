// The explosion pool: 100 self-running explosions drawn from the Explo sheet.
#pragma once

#include <cstdint>

struct ExplosionSlot {
  int32_t x, y;       // top-left corner on the screen
  int32_t dx, dy;     // added to x and y at every update
  int32_t kind;       // 1 ... 4
  int32_t active;     // 1 while playing
  int32_t last_tick;  // clock at the last frame advance
  int32_t frame_no;   // frames 1 ... count are drawn
};

constexpr int kExplosionSlots = 100;
extern ExplosionSlot explosion[kExplosionSlots];

void InitExplosion();
void CreateExplosion(int x, int y, int dx, int dy, int kind, int start_frame);
void MoveDrawExplosion();
// Ends every playing explosion at once (the next-world screen).
void SweepExplosions();
