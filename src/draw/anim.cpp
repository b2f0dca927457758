#include "draw/anim.h"

#include "draw/blit.h"
#include "draw/input.h"

// Kept on purpose: one record per kind of object, and the next period counts
// from the advance, not from when it was due (NOT-BUGS.md).
void Draw_animated(AnimState& record, Picture* sheet, int x, int y, int w, int h, int sx, int sy, int count,
                   int period) {
  DrawSprite(sheet, x, y, w, h, sx + w * record.frame_no, sy);
  int32_t now = GetTicks();
  if (now > TickAdd(record.last_tick, period)) {
    record.last_tick = GetTicks();
    record.frame_no = record.frame_no + 1;
    if (record.frame_no > count - 1) record.frame_no = 0;
  }
}

void Draw_animated_sprite(AnimState& record, Picture* sheet, int x, int y, int size, int sy, int count, int period) {
  Draw_animated(record, sheet, x, y, size, size, 0, sy, count, period);
}
