#include "effects/explosion.h"

#include "draw/anim.h"
#include "draw/blit.h"
#include "draw/input.h"
#include "state/sheets.h"

namespace {

constexpr int kFramePeriod = 50;

}  // namespace

void InitExplosion() {
  for (ExplosionSlot& e : explosion) {
    e.active = 0;
    e.x = 0;
    e.y = 0;
    e.dx = 0;
    e.dy = 0;
    e.frame_no = 0;
  }
}

void CreateExplosion(int x, int y, int dx, int dy, int kind, int start_frame) {
  // Kept on purpose: the lowest free slot, so a new explosion may be drawn
  // beneath older ones (NOT-BUGS.md).
  for (ExplosionSlot& e : explosion) {
    if (e.active == 0) {
      e.active = 1;
      e.x = x;
      e.y = y;
      e.dx = dx;
      e.dy = dy;
      e.kind = kind;
      e.last_tick = 0;
      e.frame_no = start_frame;
      return;
    }
  }
  // Pool full: the request is dropped.
}

void MoveDrawExplosion() {
  for (ExplosionSlot& e : explosion) {
    if (e.active != 1) continue;
    e.x += e.dx;
    e.y += e.dy;
    int32_t now = GetTicks();
    if (TickSub(now, e.last_tick) > kFramePeriod) {
      e.frame_no = e.frame_no + 1;
      e.last_tick = GetTicks();
    }
    if (e.kind < 1 || e.kind > 4) continue;  // never drawn, never freed here
    const SheetStrip& k = sheet::kExplosionKinds[e.kind];
    if (e.frame_no >= 1 && e.frame_no <= k.frames) {
      const SheetRect f = k.Frame(e.frame_no - 1);
      DrawSprite(Explo, e.x, e.y, f.w, f.h, f.x, f.y);
    } else {
      e.active = 0;
      e.frame_no = 0;
    }
  }
}

void SweepExplosions() {
  for (ExplosionSlot& e : explosion) {
    if (e.active == 1) {
      e.frame_no = 0;
      e.active = 0;
    }
  }
}
