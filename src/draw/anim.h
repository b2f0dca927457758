// Sprite strips animated by the millisecond clock. One record per kind of
// object, shared by every object of that kind.
#pragma once

#include <cstdint>

#include "state/game.h"

// Square frames size x size, frame f at sheet (size * f, sy).
void Draw_animated_sprite(AnimState& record, Picture* sheet, int x, int y, int size, int sy, int count, int period);
// w x h frames, frame f at sheet (sx + w * f, sy).
void Draw_animated(AnimState& record, Picture* sheet, int x, int y, int w, int h, int sx, int sy, int count,
                   int period);

// Clock arithmetic that wraps like the 32-bit clock itself.
inline int32_t TickAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t TickSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
